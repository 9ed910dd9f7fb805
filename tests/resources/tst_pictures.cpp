#include <QImage>
#include <QtTest>

using namespace Qt::StringLiterals;

// The windows load these by file name and show them in 48 x 48 areas.
class tst_Pictures : public QObject
{
    Q_OBJECT

private slots:
    void loads_data();
    void loads();
};

void tst_Pictures::loads_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("notification") << u"002.png"_s;
    QTest::newRow("icon") << u"Icon-48.png"_s;
}

void tst_Pictures::loads()
{
    QFETCH(QString, name);
    const QImage image(QString::fromUtf8(PICTURES_DIR) + u'/' + name);
    QVERIFY2(!image.isNull(), qPrintable(name));
    QCOMPARE(image.size(), QSize(48, 48));
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0); // transparent around the drawing
}

QTEST_GUILESS_MAIN(tst_Pictures)
#include "tst_pictures.moc"
