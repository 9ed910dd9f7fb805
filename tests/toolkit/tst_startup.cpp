#include "StderrCapture.h"

#include "toolkit/Application.h"
#include "toolkit/Errors.h"
#include "toolkit/Handlers.h"
#include "toolkit/Platform.h"

#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

int argc = 1;
char name[] = "tst_startup";
char* argv[] = {name, nullptr};

// Records the order of what the run-time asks of the application.
class RecordingApp : public tk::Application
{
public:
    RecordingApp() : tk::Application(tk::StartArgc(), tk::StartArgv()) {}
    void Event_Open() override { events->append(QStringLiteral("open")); }
    QStringList* events = nullptr;
};

QStringList events;

void createApp()
{
    auto* app = new RecordingApp;
    app->events = &events;
    tk::RegisterApplication(app);
}

const QEvent::Type kFailing = QEvent::Type(QEvent::User + 1);
const QEvent::Type kLast = QEvent::Type(QEvent::User + 2);

// A plain QObject whose own event handler throws: Qt calls it through the application's notify, with no
// toolkit wrapper around it. The last event ends the loop with status 3.
class ThrowingReceiver : public QObject
{
public:
    QStringList received;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == kFailing) {
            received.append(QStringLiteral("failing"));
            throw std::runtime_error("receiver failed");
        }
        if (e->type() == kLast) {
            received.append(QStringLiteral("last"));
            QCoreApplication::exit(3);
            return true;
        }
        return QObject::event(e);
    }
};

} // namespace

class tst_StartUp : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        events.clear();
        tk::InitRuntime(argc, argv);
    }

    void openEventComesBeforeTheDefaultWindowAndTheLoopGivesTheStatus();
    void failureBeforeTheApplicationExistsIsReported();
    void failureInTheDefaultWindowRunsNoEventLoop();
    void exceptionEscapingAHandlerIsReportedAndTheProgramGoesOn();
    void exceptionEscapingAnEventIsReportedOnceAndTheLoopGoesOn_data();
    void exceptionEscapingAnEventIsReportedOnceAndTheLoopGoesOn();
    void platformChoice_data();
    void platformChoice();
};

void tst_StartUp::openEventComesBeforeTheDefaultWindowAndTheLoopGivesTheStatus()
{
    tk::RunApplication(createApp, [] {
        events.append(QStringLiteral("default window"));
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(3); });
    });
    QCOMPARE(events, QStringList({QStringLiteral("open"), QStringLiteral("default window")}));
    QCOMPARE(tk::FinaliseAndExit(), 3);
    QVERIFY(!QCoreApplication::instance());
}

void tst_StartUp::failureBeforeTheApplicationExistsIsReported()
{
    StderrCapture err;
    bool defaultWindow = false;
    tk::RunApplication([] { throw std::runtime_error("no display driver"); }, [&] { defaultWindow = true; });
    QVERIFY(!defaultWindow);
    QCOMPARE(tk::FinaliseAndExit(), 1);
    QVERIFY(err.text().contains("no display driver"));
}

void tst_StartUp::failureInTheDefaultWindowRunsNoEventLoop()
{
    StderrCapture err;
    bool loopRan = false;
    tk::RunApplication(createApp, [&] {
        QTimer::singleShot(0, qApp, [&] {
            loopRan = true;
            QCoreApplication::quit();
        });
        throw tk::NilObjectError("edValue");
    });
    QVERIFY(!loopRan);
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
    QCOMPARE(tk::FinaliseAndExit(), 1);
    QVERIFY(err.text().contains("edValue"));
}

void tst_StartUp::exceptionEscapingAHandlerIsReportedAndTheProgramGoesOn()
{
    createApp();
    {
        QPushButton button;
        int presses = 0;
        tk::OnAction(&button, &button, [&](QPushButton*) {
            ++presses;
            throw std::runtime_error("handler failed");
        });
        StderrCapture err;
        button.click();
        button.click();
        QCOMPARE(presses, 2);
        QCOMPARE(err.text().count("handler failed"), 2);
    }
    QCOMPARE(tk::FinaliseAndExit(), 0);
}

void tst_StartUp::exceptionEscapingAnEventIsReportedOnceAndTheLoopGoesOn_data()
{
    QTest::addColumn<bool>("posted");
    QTest::newRow("sent") << false;
    QTest::newRow("posted") << true;
}

void tst_StartUp::exceptionEscapingAnEventIsReportedOnceAndTheLoopGoesOn()
{
    QFETCH(bool, posted);

    ThrowingReceiver receiver;
    bool sentFailingWasHandled = true;
    StderrCapture err;
    tk::RunApplication(createApp, [&] {
        if (posted) {
            // Both wait for the loop; the failing one must not stop the next.
            QCoreApplication::postEvent(&receiver, new QEvent(kFailing));
            QCoreApplication::postEvent(&receiver, new QEvent(kLast));
            return;
        }
        QTimer::singleShot(0, &receiver, [&] {
            QEvent failing(kFailing);
            sentFailingWasHandled = QCoreApplication::sendEvent(&receiver, &failing);
            QEvent last(kLast);
            QCoreApplication::sendEvent(&receiver, &last);
        });
    });

    QCOMPARE(receiver.received, QStringList({QStringLiteral("failing"), QStringLiteral("last")}));
    if (!posted)
        QVERIFY(!sentFailingWasHandled);
    // The loop ran on to the last event's status: the run did not end in the last-resort report.
    QCOMPARE(tk::FinaliseAndExit(), 3);
    // One line, naming the program by the application's name, which is the executable's.
    QCOMPARE(err.text(),
             QByteArray("tst_startup: unhandled exception in an event handler: receiver failed\n"));
}

void tst_StartUp::platformChoice_data()
{
    QTest::addColumn<QByteArray>("userPlatform"); // empty: the variable is not set
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArrayList>("arguments");
    QTest::addColumn<QByteArray>("whileMade"); // empty: not set

    const QByteArrayList none{"Ratix"};
    QTest::newRow("Wayland session, nothing chosen")
        << QByteArray() << QByteArray(":1") << none << QByteArray("xcb");
    QTest::newRow("platform chosen in the environment")
        << QByteArray("wayland") << QByteArray(":1") << none << QByteArray("wayland");
    QTest::newRow("platform chosen on the command line")
        << QByteArray() << QByteArray(":1") << QByteArrayList{"Ratix", "-platform", "wayland"}
        << QByteArray();
    QTest::newRow("double-dash form") << QByteArray() << QByteArray(":1")
                                      << QByteArrayList{"Ratix", "--platform", "wayland"} << QByteArray();
    QTest::newRow("no X display") << QByteArray() << QByteArray() << none << QByteArray();
}

// The choice holds only while the application object is made: afterwards the environment is the user's
// again, so the programs the calculator starts inherit it unchanged.
void tst_StartUp::platformChoice()
{
    QFETCH(QByteArray, userPlatform);
    QFETCH(QByteArray, display);
    QFETCH(QByteArrayList, arguments);
    QFETCH(QByteArray, whileMade);

    const auto restore = [](const char* name, const QByteArray& value, bool wasSet) {
        if (wasSet)
            qputenv(name, value);
        else
            qunsetenv(name);
    };
    const bool hadPlatform = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    const bool hadDisplay = qEnvironmentVariableIsSet("DISPLAY");
    const QByteArray oldPlatform = qgetenv("QT_QPA_PLATFORM"), oldDisplay = qgetenv("DISPLAY");
    const auto guard = qScopeGuard([&] {
        restore("QT_QPA_PLATFORM", oldPlatform, hadPlatform);
        restore("DISPLAY", oldDisplay, hadDisplay);
    });
    restore("QT_QPA_PLATFORM", userPlatform, !userPlatform.isEmpty());
    restore("DISPLAY", display, !display.isEmpty());

    std::vector<const char*> argv;
    for (const QByteArray& argument : std::as_const(arguments))
        argv.push_back(argument.constData());
    {
        const tk::PlatformChoice choice(int(argv.size()), argv.data());
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), whileMade);
    }
    QCOMPARE(qEnvironmentVariableIsSet("QT_QPA_PLATFORM"), !userPlatform.isEmpty());
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), userPlatform);
}

QTEST_APPLESS_MAIN(tst_StartUp)
#include "tst_startup.moc"
