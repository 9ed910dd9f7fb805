#include "AppTestMain.h"
#include "CalculatorFixture.h"
#include "toolkit/Contrast.h"
#include "windows/AboutWindow.h"
#include "windows/MainWindow.h"
#include "windows/NotifyWindow.h"

#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// A dark desktop theme as a GTK dark theme hands it to Qt: dark grey window, near-white texts.
QPalette darkPalette()
{
    QPalette palette(QColor(53, 53, 53));
    palette.setColor(QPalette::WindowText, QColor(238, 238, 236));
    palette.setColor(QPalette::Base, QColor(45, 45, 45));
    palette.setColor(QPalette::Text, QColor(238, 238, 236));
    palette.setColor(QPalette::ButtonText, QColor(238, 238, 236));
    return palette;
}

// The light default: the style's own palette, a light grey window.
QPalette lightPalette()
{
    return QApplication::style()->standardPalette();
}

QWidget* openWindow(const QString& className)
{
    if (className == u"MainWindow")
        return tk::SharedInstance<MainWindow>();
    if (className == u"AboutWindow")
        return tk::SharedInstance<AboutWindow>();
    return tk::SharedInstance<NotifyWindow>();
}

// The colour a control's text is drawn in, and what it is drawn on.
QColor textColour(const QWidget* control)
{
    return qobject_cast<const QLineEdit*>(control) ? control->palette().color(QPalette::Text)
                                                   : control->palette().color(QPalette::WindowText);
}

QColor behind(const QWidget* control)
{
    return qobject_cast<const QLineEdit*>(control) ? control->palette().color(QPalette::Base)
                                                   : control->palette().color(QPalette::Window);
}

} // namespace

// Every text of the three windows reads well under a light and a dark desktop theme, and follows a switch.
class tst_Appearance : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { original = QApplication::palette(); }
    void init() { fixture.setUp(); }
    void cleanup()
    {
        fixture.reset();
        QApplication::setPalette(original);
    }

    void designColoursUnderEachTheme_data();
    void designColoursUnderEachTheme();
    void everyTextReads_data();
    void everyTextReads();
    void coloursFollowTheDesktopSwitchingThemes();
    void everyCaptionInItsDesignFont_data();
    void everyCaptionInItsDesignFont();

private:
    CalculatorFixture fixture;
    QPalette original;
};

void tst_Appearance::designColoursUnderEachTheme_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QColor>("drawn");

    // The dark theme's own text colour, which black texts take there.
    const QColor black(0, 0, 0), themeText(238, 238, 236);
    // clang-format off
    QTest::newRow("light: caption") << false << u"MainWindow"_s << u"StaticText2"_s << black;
    QTest::newRow("light: result") << false << u"MainWindow"_s << u"stAmount"_s << QColor(0, 64, 128);
    QTest::newRow("light: hint") << false << u"MainWindow"_s << u"stClick"_s << QColor(0, 127, 0);
    QTest::newRow("light: field") << false << u"MainWindow"_s << u"edRatix"_s << black;
    QTest::newRow("light: About's version") << false << u"AboutWindow"_s << u"stVersion"_s << black;
    QTest::newRow("light: About's link") << false << u"AboutWindow"_s << u"stEmail"_s << QColor(0, 0, 255);
    QTest::newRow("light: message") << false << u"NotifyWindow"_s << u"stMsg"_s << black;
    QTest::newRow("dark: caption") << true << u"MainWindow"_s << u"StaticText2"_s << themeText;
    QTest::newRow("dark: result") << true << u"MainWindow"_s << u"stAmount"_s << QColor(66, 161, 255);
    QTest::newRow("dark: hint") << true << u"MainWindow"_s << u"stClick"_s << QColor(0, 183, 0);
    QTest::newRow("dark: field stays black on white") << true << u"MainWindow"_s << u"edValue"_s << black;
    QTest::newRow("dark: About's version") << true << u"AboutWindow"_s << u"stVersion"_s << themeText;
    QTest::newRow("dark: About's link") << true << u"AboutWindow"_s << u"stURL"_s << QColor(146, 146, 255);
    QTest::newRow("dark: message") << true << u"NotifyWindow"_s << u"stMsg"_s << themeText;
    // clang-format on
}

void tst_Appearance::designColoursUnderEachTheme()
{
    QFETCH(bool, dark);
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QColor, drawn);

    QApplication::setPalette(dark ? darkPalette() : lightPalette());
    auto* widget = openWindow(window)->findChild<QWidget*>(control);
    QVERIFY(widget);
    QCOMPARE(textColour(widget).rgb(), drawn.rgb());
}

void tst_Appearance::everyTextReads_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("window");
    for (const bool dark : {false, true}) {
        for (const QString& window : {u"MainWindow"_s, u"AboutWindow"_s, u"NotifyWindow"_s})
            QTest::addRow("%s, %s", dark ? "dark" : "light", qPrintable(window)) << dark << window;
    }
}

void tst_Appearance::everyTextReads()
{
    QFETCH(bool, dark);
    QFETCH(QString, window);

    QApplication::setPalette(dark ? darkPalette() : lightPalette());
    const QWidget* opened = openWindow(window);
    int texts = 0;
    for (const QWidget* control : opened->findChildren<QWidget*>()) {
        if (!qobject_cast<const QLabel*>(control) && !qobject_cast<const QLineEdit*>(control))
            continue;
        ++texts;
        const double contrast = tk::ContrastRatio(textColour(control), behind(control));
        QVERIFY2(contrast >= 4.5, qPrintable(u"%1 reads at %2:1"_s.arg(control->objectName()).arg(contrast)));
    }
    QVERIFY(texts > 0);
    for (const auto* field : opened->findChildren<const QLineEdit*>())
        QCOMPARE(behind(field).rgb(), QColor(255, 255, 255).rgb());
}

void tst_Appearance::coloursFollowTheDesktopSwitchingThemes()
{
    QApplication::setPalette(lightPalette());
    MainWindow* window = tk::SharedInstance<MainWindow>();
    QCOMPARE(textColour(window->stAmount()).rgb(), QColor(0, 64, 128).rgb());

    // Qt delivers a theme's palette to the windows through the event loop.
    QApplication::setPalette(darkPalette());
    QTRY_COMPARE(textColour(window->stAmount()).rgb(), QColor(66, 161, 255).rgb());
    QCOMPARE(textColour(window->StaticText1()).rgb(), QColor(238, 238, 236).rgb());

    QApplication::setPalette(lightPalette());
    QTRY_COMPARE(textColour(window->stAmount()).rgb(), QColor(0, 64, 128).rgb());
    QCOMPARE(textColour(window->StaticText1()).rgb(), QColor(0, 0, 0).rgb());
}

void tst_Appearance::everyCaptionInItsDesignFont_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("message"); // the notification's message; empty for the window as it opens

    QTest::newRow("calculator") << u"MainWindow"_s << QString();
    QTest::newRow("About") << u"AboutWindow"_s << QString();
    QTest::newRow("calculator missing")
        << u"NotifyWindow"_s
        << u"The application Calculator.app does not exist in the folder /usr/share/applications"_s;
    QTest::newRow("launch failed") << u"NotifyWindow"_s
                                   << u"Unable to launch Calculator application (error 13)"_s;
}

// Under the default font every caption, the hint and both of the notification's messages fit as designed
// (the messages on more than one line): none is drawn smaller than its design font.
void tst_Appearance::everyCaptionInItsDesignFont()
{
    QFETCH(QString, window);
    QFETCH(QString, message);

    QApplication::setPalette(lightPalette());
    QWidget* opened = openWindow(window);
    if (auto* notification = qobject_cast<NotifyWindow*>(opened))
        notification->stMsg()->setText(message);
    opened->show();
    QVERIFY(QTest::qWaitForWindowExposed(opened));

    const auto expectDesignFont = [](const QWidget* control, const QFont& painted) {
        QVERIFY2(painted == control->font(),
                 qPrintable(u"%1 is drawn at %2 px, its design font is %3 px"_s.arg(control->objectName())
                                .arg(QFontInfo(painted).pixelSize())
                                .arg(QFontInfo(control->font()).pixelSize())));
    };
    int captions = 0;
    for (const auto* label : opened->findChildren<const tk::Label*>()) {
        captions += !label->text().isEmpty();
        expectDesignFont(label, label->PaintedFont());
    }
    for (const auto* button : opened->findChildren<const tk::PushButton*>()) {
        captions += !button->text().isEmpty();
        expectDesignFont(button, button->PaintedFont());
    }
    QVERIFY(captions >= 2);
}

FRACTILO_APP_TEST_MAIN(tst_Appearance)
#include "tst_appearance.moc"
