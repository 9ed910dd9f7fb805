#include "AppTestMain.h"
#include "CalculatorFixture.h"

#include "settings/PrefsStore.h"
#include "shell/App.h"
#include "windows/AboutWindow.h"
#include "windows/MainWindow.h"
#include "windows/NotifyWindow.h"

#include <QImageReader>
#include <QTest>

class tst_App : public QObject
{
    Q_OBJECT

private slots:
    void init() { fixture.setUp(); }
    void cleanup() { fixture.reset(); }

    void versionData();
    void windowsCarryTheProgramIcon_data();
    void windowsCarryTheProgramIcon();
    void firstRunDefaultsComeBeforeTheWindow();
    void existingSettingsFileIsLeftAsItIs();
    void defaultWindowShowsItself();
    void reopenRequest_data();
    void reopenRequest();
    void reopenShowsTheOpenWindow();
    void reopenAfterCloseRestoresWhatTheCloseSaved();

private:
    CalculatorFixture fixture;
};

void tst_App::versionData()
{
    App* app = AppInstance();
    QCOMPARE(AppInstance(), app);
    const tk::VersionData& v = app->Version();
    QCOMPARE(v.major, 1);
    QCOMPARE(v.minor, 1);
    QCOMPARE(v.patch, 0);
    QCOMPARE(v.nonRelease, 0);
    QCOMPARE(v.stage, 3);
    QVERIFY(v.longVersion.isEmpty() && v.shortVersion.isEmpty() && v.packageInfo.isEmpty());
}

void tst_App::windowsCarryTheProgramIcon_data()
{
    QTest::addColumn<int>("window");
    QTest::newRow("calculator") << 0;
    QTest::newRow("notification") << 1;
    QTest::newRow("about") << 2;
}

void tst_App::windowsCarryTheProgramIcon()
{
    QFETCH(int, window);
    // Built in a folder that holds no pictures: the icon comes from inside the program.
    QVERIFY(!QFile::exists(fixture.filePath(QStringLiteral("Icon-48.png"))));
    const QWidget* opened = window == 0   ? static_cast<QWidget*>(tk::SharedInstance<MainWindow>())
                            : window == 1 ? static_cast<QWidget*>(tk::SharedInstance<NotifyWindow>())
                                          : static_cast<QWidget*>(tk::SharedInstance<AboutWindow>());

    const QIcon icon = opened->windowIcon();
    const QList<QSize> sizes = icon.availableSizes();
    // The sizes task bars and switchers use; others may come along. Each is the program's own drawing at that
    // size, not a stand-in nor another size scaled: the icon file's image, compared as drawn (a pixmap holds
    // its pixels premultiplied).
    QImageReader file(QStringLiteral(PICTURES_DIR "/Ratix.ico"));
    constexpr std::pair<int, int> images[] = {{16, 0}, {32, 3}, {48, 5}}; // side, its image in Ratix.ico
    for (const auto& [side, index] : images) {
        const QSize size(side, side);
        QVERIFY2(sizes.contains(size), qPrintable(QStringLiteral("no %1 px image").arg(side)));
        QVERIFY(file.jumpToImage(index));
        const QImage drawn = file.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(drawn.size(), size);
        const QImage shown = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(shown, drawn);
    }
}

void tst_App::firstRunDefaultsComeBeforeTheWindow()
{
    AppInstance()->Event_Open();
    QCOMPARE(fixture.prefs(), QByteArray("X=-1\nY=-1\nWhat=17.5\nValue=119.99\n"));

    MainWindow* window = tk::SharedInstance<MainWindow>();
    QCOMPARE(window->edRatix()->text(), QStringLiteral("17.5"));
    QCOMPARE(window->edValue()->text(), QStringLiteral("119.99"));
    QCOMPARE(window->stAmount()->text(), QStringLiteral("= 21.00"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Fractilo"));
}

void tst_App::existingSettingsFileIsLeftAsItIs()
{
    fixture.writePrefs("What=3\n");

    AppInstance()->Event_Open();
    QCOMPARE(fixture.prefs(), QByteArray("What=3\n"));
}

// The start-up's callback only obtains the window: its design-time property set alone makes it visible.
namespace {

// Counts how often a top-level window is raised (each raise tells the window that its stacking changed).
class RaiseCounter : public QObject
{
public:
    int raises = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ZOrderChange && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            ++raises;
        return false;
    }
};

} // namespace

// The window is shown, raised and activated once: a second show would raise and activate it again, and
// take the focus from whatever the user turned to meanwhile.
void tst_App::defaultWindowShowsItself()
{
    RaiseCounter counter;
    qApp->installEventFilter(&counter);
    DefaultWindowCallback();
    qApp->removeEventFilter(&counter);

    const QWidget* window = tk::FindLiveWindow(MainWindow::ClassRecordName);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("Fractilo"));
    QCOMPARE(counter.raises, 1);
}

void tst_App::reopenRequest_data()
{
    QTest::addColumn<QString>("eventClass");
    QTest::addColumn<QString>("eventId");
    QTest::addColumn<bool>("handled");
    QTest::newRow("reopen") << QStringLiteral("aevt") << QStringLiteral("rapp") << true;
    QTest::newRow("other id") << QStringLiteral("aevt") << QStringLiteral("odoc") << false;
    QTest::newRow("other class") << QStringLiteral("misc") << QStringLiteral("rapp") << false;
    QTest::newRow("empty") << QString() << QString() << false;
}

void tst_App::reopenRequest()
{
    QFETCH(QString, eventClass);
    QFETCH(QString, eventId);
    QFETCH(bool, handled);

    QCOMPARE(AppInstance()->Event_HandleAppleEvent(nullptr, eventClass, eventId), handled);
    QCOMPARE(tk::FindLiveWindow(MainWindow::ClassRecordName) != nullptr, handled);
}

void tst_App::reopenShowsTheOpenWindow()
{
    MainWindow* window = tk::SharedInstance<MainWindow>();
    window->edRatix()->setText(QStringLiteral("typed"));
    window->hide();

    QVERIFY(AppInstance()->Event_HandleAppleEvent(nullptr, QStringLiteral("aevt"), QStringLiteral("rapp")));
    QCOMPARE(tk::SharedInstance<MainWindow>(), window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->edRatix()->text(), QStringLiteral("typed"));
}

void tst_App::reopenAfterCloseRestoresWhatTheCloseSaved()
{
    MainWindow* window = tk::SharedInstance<MainWindow>();
    window->edRatix()->setText(QStringLiteral("10"));
    window->edValue()->setText(QStringLiteral("-100"));
    window->move(40, 50);
    closeProgramWindows();

    QVERIFY(AppInstance()->Event_HandleAppleEvent(nullptr, QStringLiteral("aevt"), QStringLiteral("rapp")));
    auto* reopened = tk::Convert<MainWindow>(tk::FindLiveWindow(MainWindow::ClassRecordName));
    QVERIFY(reopened);
    QCOMPARE(reopened->edRatix()->text(), QStringLiteral("10"));
    QCOMPARE(reopened->edValue()->text(), QStringLiteral("-100"));
    QCOMPARE(reopened->stMinus()->text(), QStringLiteral("- -90.00"));
    QCOMPARE(reopened->pos(), QPoint(40, 50));
}

FRACTILO_APP_TEST_MAIN(tst_App)
#include "tst_app.moc"
