#include "StderrCapture.h"

#include "toolkit/Application.h"
#include "toolkit/Errors.h"
#include "toolkit/Handlers.h"
#include "toolkit/PlatformArguments.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <optional>
#include <stdexcept>
#include <vector>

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

// An environment variable's value; nullopt: not set.
using Variable = std::optional<QByteArray>;

Variable currentValue(const char* variable)
{
    if (!qEnvironmentVariableIsSet(variable))
        return std::nullopt;
    return qgetenv(variable);
}

// Sets a variable (nullopt: unsets it) for one test and puts the old value back.
class EnvironmentOverride
{
public:
    EnvironmentOverride(const char* variable, const std::optional<QByteArray>& value)
        : variable_(variable), old_(currentValue(variable))
    {
        set(value);
    }
    ~EnvironmentOverride() { set(old_); }
    Q_DISABLE_COPY_MOVE(EnvironmentOverride)

private:
    void set(const std::optional<QByteArray>& value) const
    {
        if (value)
            qputenv(variable_, *value);
        else
            qunsetenv(variable_);
    }

    const char* variable_;
    std::optional<QByteArray> old_;
};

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
    void argumentsForQt_data();
    void argumentsForQt();
    void qtConsumesItsCopyAndTheStartValuesStay();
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

void tst_StartUp::argumentsForQt_data()
{
    QTest::addColumn<tk::WindowSystem>("system");
    QTest::addColumn<Variable>("platformVariable");
    QTest::addColumn<Variable>("display");
    QTest::addColumn<bool>("darkAppearance");
    QTest::addColumn<QByteArrayList>("user");
    QTest::addColumn<QByteArrayList>("expected");

    const auto x11 = tk::WindowSystem::X11OrWayland, windows = tk::WindowSystem::Windows;
    const Variable unset;
    const QByteArrayList none{"Ratix"};
    const QByteArrayList x11First{"Ratix", "-platform", "xcb;wayland"};
    const QByteArrayList onCommandLine{"Ratix", "-platform", "wayland"};
    QTest::newRow("X display, nothing chosen") << x11 << unset << Variable(":1") << false << none << x11First;
    QTest::newRow("empty variable counts as unset")
        << x11 << Variable("") << Variable(":1") << false << none << x11First;
    QTest::newRow("chosen in the environment")
        << x11 << Variable("wayland") << Variable(":1") << false << none << none;
    QTest::newRow("chosen on the command line")
        << x11 << unset << Variable(":1") << false << onCommandLine << onCommandLine;
    QTest::newRow("double-dash form")
        << x11 << unset << Variable(":1") << false << QByteArrayList{"Ratix", "--platform", "wayland"}
        << QByteArrayList{"Ratix", "--platform", "wayland"};
    // Qt ignores a -platform with no value after it; ours comes first, so it cannot become that value.
    QTest::newRow("bare -platform at the end")
        << x11 << unset << Variable(":1") << false << QByteArrayList{"Ratix", "-platform"}
        << QByteArrayList{"Ratix", "-platform", "xcb;wayland", "-platform"};
    QTest::newRow("no X display") << x11 << unset << unset << false << none << none;
    QTest::newRow("empty DISPLAY") << x11 << unset << Variable("") << false << none << none;
    QTest::newRow("dark appearance off Windows") << x11 << unset << unset << true << none << none;
    QTest::newRow("Windows, dark appearance") << windows << unset << unset << true << none
                                              << QByteArrayList{"Ratix", "-platform", "windows:darkmode=2"};
    QTest::newRow("Windows, dark appearance, chosen in the environment")
        << windows << Variable("offscreen") << unset << true << none << none;
    QTest::newRow("Windows, dark appearance, chosen on the command line")
        << windows << unset << unset << true << onCommandLine << onCommandLine;
    QTest::newRow("Windows, no dark appearance, an X display")
        << windows << unset << Variable(":1") << false << none << none;
    QTest::newRow("macOS with an X display")
        << tk::WindowSystem::Other << unset << Variable(":1") << true << none << none;
}

void tst_StartUp::argumentsForQt()
{
    QFETCH(tk::WindowSystem, system);
    QFETCH(Variable, platformVariable);
    QFETCH(Variable, display);
    QFETCH(bool, darkAppearance);
    QFETCH(QByteArrayList, user);
    QFETCH(QByteArrayList, expected);

    const tk::PlatformSituation situation{.system = system,
                                          .platformVariable = platformVariable.value_or(QByteArray()),
                                          .display = display.value_or(QByteArray()),
                                          .darkAppearance = darkAppearance};
    QCOMPARE(tk::ArgumentsForQt(user, situation), expected);

    // Where this build meets the situation for real, the same holds for the start values and the
    // environment, and the environment stays as it was. A dark-appearance wish cannot be taken back.
    if (system != tk::BuiltForWindowSystem() || darkAppearance)
        return;
    const EnvironmentOverride platform("QT_QPA_PLATFORM", platformVariable);
    const EnvironmentOverride x11("DISPLAY", display);
    std::vector<const char*> startValues;
    for (const QByteArray& argument : user)
        startValues.push_back(argument.constData());
    startValues.push_back(nullptr);
    tk::QtArguments arguments(int(user.size()), startValues.data());

    QByteArrayList received;
    for (int i = 0; i < arguments.Count(); ++i)
        received.append(arguments.Values()[i]);
    QCOMPARE(received, expected);
    QVERIFY(!arguments.Values()[arguments.Count()]);
    QCOMPARE(currentValue("QT_QPA_PLATFORM"), platformVariable);
    QCOMPARE(currentValue("DISPLAY"), display);
}

// Qt gets the copy and consumes the platform option from it; the start values stay the user's.
void tst_StartUp::qtConsumesItsCopyAndTheStartValuesStay()
{
    const EnvironmentOverride platform("QT_QPA_PLATFORM", std::nullopt);
    char option[] = "-platform", value[] = "offscreen";
    int count = 3;
    char* values[] = {name, option, value, nullptr};
    tk::InitRuntime(count, values);

    createApp();
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    QCOMPARE(QCoreApplication::arguments(), QStringList{QStringLiteral("tst_startup")});
    QCOMPARE(tk::StartArgc(), 3);
    QCOMPARE(QByteArray(tk::StartArgv()[1]), "-platform");
    QCOMPARE(QByteArray(tk::StartArgv()[2]), "offscreen");
    QCOMPARE(tk::FinaliseAndExit(), 0);
}

QTEST_APPLESS_MAIN(tst_StartUp)
#include "tst_startup.moc"
