/*
 * Drives the calculator window's menu commands and checks what each one shows, starts or opens.
 * notificationsDuring wraps an action in a ModalGuard that reads and dismisses each notification
 * and counts any other dialog, so commands that show a modal window run without user input. Each
 * test swaps the toolkit's applications folder and item starter for a temporary folder and a
 * recording function, and URL opening is routed to recorder_. cleanup clears both overrides and
 * removes the routing, so every test starts from the same environment.
 */
#include "AppTestMain.h"
#include "CalculatorFixture.h"
#include "ModalGuard.h"
#include "UrlRecorder.h"
#include "toolkit/Platform.h"
#include "windows/AboutWindow.h"
#include "windows/Commands.h"
#include "windows/MainWindow.h"
#include "windows/NotifyWindow.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every test reaches the window through tk::SharedInstance, so tests and the command code act on
// one shared window.
MainWindow* calculator()
{
    return tk::SharedInstance<MainWindow>();
}

struct Notifications
{
    // messages holds each notification's text in the order shown; otherDialogs counts any other
    // modal dialog, which is closed unread.
    QStringList messages;
    int otherDialogs = 0;
};

// Runs the action; the notification it shows is read and closed with its OK button.
Notifications notificationsDuring(const std::function<void()>& action)
{
    Notifications seen;
    ModalGuard guard([&](QDialog* dialog) {
        auto* notification = qobject_cast<NotifyWindow*>(dialog);
        // A dialog that is not a NotifyWindow, or lacks its message label or OK button, is closed
        // and counted instead of read.
        if (!notification || !notification->stMsg() || !notification->btnOk()) {
            ++seen.otherDialogs;
            dialog->close();
            return;
        }
        seen.messages.append(notification->stMsg()->text());
        // Clicking OK dismisses the modal notification so that action() can go on.
        notification->btnOk()->click();
    });
    action();
    // Adds whatever the guard itself reports as unexpected to the dialogs closed above.
    seen.otherDialogs += guard.unexpected();
    return seen;
}

} // namespace

// The calculator window's menu commands: the five routes, launching the system calculator, the user manual.
class tst_MenuCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void aboutItemShowsNewAboutWindowEachTime();
    void calculateAndClearItemsRunTheirCommands();
    void launchItemStartsCalculatorOnce_data();
    void launchItemStartsCalculatorOnce();
    void manualItemOpensManualOnce();
    void exitAndEditItemsHaveNoProgramHandler_data();
    void exitAndEditItemsHaveNoProgramHandler();
    void launchReportsMissingOrFailedCalculator_data();
    void launchReportsMissingOrFailedCalculator();
    void launchWithTheSystemsStarter_data();
    void launchWithTheSystemsStarter();
    void launchWithoutApplicationsFolderFails();
    void manualIgnoresOpenerFailure();

private:
    // The calculator window keeps its settings beside the executable: here, a folder of each test's own.
    CalculatorFixture fixture_;
    // Collects each URL the opener is given while routed here; init empties it before every test.
    UrlRecorder recorder_;
};

void tst_MenuCommands::init()
{
    fixture_.setUp();
    recorder_.opened.clear();
    // Routes URL opening to recorder_'s open slot, so the manual test finds the URL in
    // recorder_.opened.
    routeUrlsTo(&recorder_, "open");
}

void tst_MenuCommands::cleanup()
{
    unrouteUrls();
    // Empty functions drop the overrides, so a later test uses the toolkit's own folder lookup and
    // starter.
    tk::SetApplicationsFolderForTesting({});
    tk::SetItemStarterForTesting({});
    fixture_.reset();
}

void tst_MenuCommands::aboutItemShowsNewAboutWindowEachTime()
{
    tk::MenuItem* item = calculator()->FileAbout();
    QVERIFY(item);
    // Two rounds show that About works again after the first window has been destroyed.
    for (int round = 1; round <= 2; ++round) {
        QPointer<AboutWindow> shown;
        QString productName;
        ModalGuard guard([&](QDialog* dialog) {
            shown = qobject_cast<AboutWindow*>(dialog);
            if (!shown || !shown->stProgramName() || !shown->btnOK()) {
                dialog->close();
                return;
            }
            productName = shown->stProgramName()->text();
            shown->btnOK()->click();
        });
        item->trigger();
        // Exactly one About dialog handled and no other dialog seen.
        QCOMPARE(guard.handled(), 1);
        QCOMPARE(guard.unexpected(), 0);
        QCOMPARE(productName, u"Fractilo"_s);
        // Gone once the command has returned, so the next About builds a new window.
        QVERIFY(!shown);
    }
}

void tst_MenuCommands::calculateAndClearItemsRunTheirCommands()
{
    MainWindow* window = calculator();
    window->edRatix()->setText(u"10"_s);
    window->edValue()->setText(u"200"_s);

    window->miCalculate()->trigger();
    // 10% of 200 is 20.00; adding it to and taking it from 200 gives 220.00 and 180.00.
    QCOMPARE(window->stAmount()->text(), u"= 20.00"_s);
    QCOMPARE(window->stPlus()->text(), u"+ 220.00"_s);
    QCOMPARE(window->stMinus()->text(), u"- 180.00"_s);

    window->miClear()->trigger();
    QCOMPARE(window->edRatix()->text(), QString());
    QCOMPARE(window->edValue()->text(), QString());
    QCOMPARE(window->stAmount()->text(), QString());
    QCOMPARE(window->stPlus()->text(), QString());
    QCOMPARE(window->stMinus()->text(), QString());
}

void tst_MenuCommands::launchItemStartsCalculatorOnce_data()
{
    QTest::addColumn<bool>("byShortcut");

    QTest::newRow("menu item") << false;
    QTest::newRow("Ctrl+L") << true;
}

void tst_MenuCommands::launchItemStartsCalculatorOnce()
{
    QFETCH(bool, byShortcut);

    QTemporaryDir applications;
    // The starter is reached only for an item that exists, so the temporary folder gets an entry
    // under the expected item name.
    QVERIFY(QDir(applications.path()).mkdir(u"Calculator.app"_s));
    tk::SetApplicationsFolderForTesting([folder = applications.path()] { return folder; });
    QStringList started;
    // Records each path passed to the starter and returns 0, which the launch treats as success,
    // with no notification.
    tk::SetItemStarterForTesting([&started](const QString& path) {
        started.append(path);
        return 0;
    });

    MainWindow* window = calculator();
    // The Ctrl+L shortcut is delivered only to an active window, so the test waits for activation
    // before either route.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    const Notifications seen = notificationsDuring([window, byShortcut] {
        if (byShortcut)
            QTest::keyClick(window, Qt::Key_L, Qt::ControlModifier);
        else
            window->miLaunch()->trigger();
    });
    // Exactly one start, given the item's absolute path in the temporary folder.
    QCOMPARE(started, QStringList{QDir(applications.path()).absoluteFilePath(u"Calculator.app"_s)});
    QCOMPARE(seen.messages, QStringList());
    QCOMPARE(seen.otherDialogs, 0);
}

void tst_MenuCommands::manualItemOpensManualOnce()
{
    calculator()->miManual()->trigger();
    QCOMPARE(recorder_.opened.size(), 1);
    const QUrl manual = recorder_.opened.front();
    QCOMPARE(manual.host(), u"fractilo.example"_s);
    QCOMPARE(manual.path(), u"/manual"_s);
    // Either scheme is accepted; only host and path are pinned.
    QVERIFY(manual.scheme() == u"http" || manual.scheme() == u"https");
}

void tst_MenuCommands::exitAndEditItemsHaveNoProgramHandler_data()
{
    QTest::addColumn<QString>("item");

    for (const auto name :
         {"FileQuit", "EditUndo", "EditCut", "EditCopy", "EditPaste", "EditClear", "EditSelectAll"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// The toolkit carries these out; the window registers nothing under their names.
void tst_MenuCommands::exitAndEditItemsHaveNoProgramHandler()
{
    QFETCH(QString, item);

    MainWindow* window = calculator();
    // The item exists in the attached menu bar, yet DispatchMenuCommand finds no handler under its
    // name and returns false.
    QVERIFY(window->AttachedMenuBar() && window->AttachedMenuBar()->FindItem(item));
    QVERIFY(!tk::DispatchMenuCommand(item));
}

void tst_MenuCommands::launchReportsMissingOrFailedCalculator_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("startCode");
    QTest::addColumn<QString>("message"); // empty: none

    // A missing item is reported with the folder that was searched; the test replaces <folder>
    // with the real path.
    QTest::newRow("missing") << false << 0
                             << u"The application Calculator.app does not exist in the folder <folder>"_s;
    QTest::newRow("starts") << true << 0 << QString();
    // Any non-zero start code, negative ones too, is reported with the code in parentheses.
    QTest::newRow("fails with 5") << true << 5 << u"Unable to launch Calculator application (error 5)"_s;
    QTest::newRow("fails with -2") << true << -2 << u"Unable to launch Calculator application (error -2)"_s;
}

void tst_MenuCommands::launchReportsMissingOrFailedCalculator()
{
    QFETCH(bool, present);
    QFETCH(int, startCode);
    QFETCH(QString, message);

    QTemporaryDir applications;
    if (present)
        QVERIFY(QDir(applications.path()).mkdir(u"Calculator.app"_s));
    tk::SetApplicationsFolderForTesting([folder = applications.path()] { return folder; });
    int starts = 0;
    tk::SetItemStarterForTesting([&starts, startCode](const QString&) {
        ++starts;
        return startCode;
    });

    MainWindow* window = calculator();
    const Notifications seen = notificationsDuring([window] { window->LaunchCalcApp(); });
    // The message shows the folder with the platform's separators, so the expected text is
    // converted the same way.
    message.replace(u"<folder>"_s, QDir::toNativeSeparators(applications.path()));
    QCOMPARE(seen.messages, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(seen.otherDialogs, 0);
    // The starter runs only when the item is present, so a missing item gives a notification but
    // no start.
    QCOMPARE(starts, present ? 1 : 0);
}

void tst_MenuCommands::launchWithTheSystemsStarter_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: a folder
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QString>("message");

    // Permission denied is error 13 (EACCES) on Linux and macOS.
    QTest::newRow("folder") << QByteArray() << false
                            << u"Unable to launch Calculator application (error 13)"_s;
    QTest::newRow("not executable") << QByteArray("#!/bin/sh\nexit 0\n") << false
                                    << u"Unable to launch Calculator application (error 13)"_s;
    // Leaves a mark beside itself, so the test sees that it ran.
    QTest::newRow("script") << QByteArray("#!/bin/sh\n: > \"$0.ran\"\n") << true << QString();
}

void tst_MenuCommands::launchWithTheSystemsStarter()
{
#ifndef Q_OS_UNIX
    QSKIP("the items are POSIX files and a shell script");
#else
    QFETCH(QByteArray, content);
    QFETCH(bool, executable);
    QFETCH(QString, message);

    QTemporaryDir applications;
    const QString item = QDir(applications.path()).absoluteFilePath(u"Calculator.app"_s);
    if (content.isEmpty()) {
        // An empty content row makes the item a folder instead of a file.
        QVERIFY(QDir().mkdir(item));
    } else {
        QFile file(item);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
        file.close();
        // Owner read and write plus group and other read; the execute bits are added only for the
        // script row.
        QFile::Permissions permissions =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        if (executable)
            permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        QVERIFY(file.setPermissions(permissions));
    }
    // Only the folder is replaced here: with no starter override the system's own starter handles
    // the item.
    tk::SetApplicationsFolderForTesting([folder = applications.path()] { return folder; });

    MainWindow* window = calculator();
    const Notifications seen = notificationsDuring([window] { window->LaunchCalcApp(); });
    QCOMPARE(seen.messages, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(seen.otherDialogs, 0);
    if (executable)
        QTRY_VERIFY(QFile::exists(item + u".ran"_s));
#endif
}

void tst_MenuCommands::launchWithoutApplicationsFolderFails()
{
    // An empty folder path makes the launch throw tk::NilObjectError instead of showing a
    // notification.
    tk::SetApplicationsFolderForTesting([] { return QString(); });
    MainWindow* window = calculator();
    QVERIFY_THROWS_EXCEPTION(tk::NilObjectError, window->LaunchCalcApp());
}

void tst_MenuCommands::manualIgnoresOpenerFailure()
{
    // A handler without the slot it names: the opener reports failure.
    routeUrlsTo(&recorder_, "missingSlot");
    // Declares the warning the failed call is expected to print; if it never appears the test
    // fails.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"No such method .*missingSlot"_s));
    // A snapshot of the top-level widgets, so any window OpenManual creates and shows can be
    // spotted afterwards.
    const QList<QWidget*> before = QApplication::topLevelWidgets();

    const Notifications seen = notificationsDuring([] {
        // Any exception from OpenManual, including one raised by the failing opener, fails the
        // test.
        try {
            OpenManual();
        } catch (...) {
            QFAIL("OpenManual let the opener's failure through");
        }
    });
    QCOMPARE(seen.messages, QStringList());
    QCOMPARE(seen.otherDialogs, 0);
    for (QWidget* window : QApplication::topLevelWidgets())
        QVERIFY2(before.contains(window) || !window->isVisible(), "OpenManual showed a window");
}

FRACTILO_APP_TEST_MAIN(tst_MenuCommands)
#include "tst_menucommands.moc"
