#include "Application.h"

#include "Errors.h"
#include "LastResort.h"
#include "MenuBar.h"
#include "PlatformArguments.h"
#include "WindowSystemConnection.h"

#include <QWidget>

#include <optional>

namespace tk {

namespace {

struct RunState
{
    int* argc = nullptr;
    char** argv = nullptr;
    QPointer<Application> app;
    std::function<void()> defaultWindowCallback;
    std::function<void()> reopenCallback;
    int loopStatus = 0;
    bool failed = false;
};

RunState& run()
{
    static RunState state;
    return state;
}

// Qt keeps references to its arguments for the application object's whole life. Only one application
// object exists at a time, so the next one's arguments may replace them.
QtArguments& argumentsForQt(int argc, const char* const* argv)
{
    static std::optional<QtArguments> arguments;
    arguments.emplace(argc, argv);
    return *arguments;
}

// Runs a copy: the callback may register another in its place while it runs.
void RunRegistered(const std::function<void()>& registered, const char* what)
{
    const std::function<void()> callback = registered;
    if (!callback)
        throw NilObjectError(what);
    callback();
}

} // namespace

Application::Application(int& argc, char** argv) : Application(argumentsForQt(argc, argv)) {}

Application::Application(QtArguments& arguments) : QApplication(arguments.Count(), arguments.Values()) {}

Application::~Application()
{
    // The menus are widgets: they must go while the GUI is still up.
    delete menuBar_.data();
    SettleWindowSystemConnection();
}

void Application::SetMenuBar(MenuBar* bar)
{
    menuBar_ = bar;
}

MenuBar* Application::DefaultMenuBar() const
{
    return menuBar_.data();
}

bool Application::Event_HandleAppleEvent(QObject*, const QString&, const QString&)
{
    return false;
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    return CallGuarded("an event handler", false, [&] { return QApplication::notify(receiver, event); });
}

void InitRuntime(int& argc, char** argv)
{
    run().argc = &argc;
    run().argv = argv;
}

int& StartArgc()
{
    return *Require(run().argc, "run-time start values");
}

char** StartArgv()
{
    return run().argv;
}

void RegisterApplication(Application* app)
{
    run().app = app;
}

Application* RegisteredApplication()
{
    return Require(run().app.data(), "application object");
}

void RunApplication(const std::function<void()>& initSequence,
                    const std::function<void()>& defaultWindowCallback)
{
    try {
        SetDefaultWindowCallback(defaultWindowCallback);
        initSequence();
        // The Open event comes first, so the default window finds what it stored.
        RegisteredApplication()->Event_Open();
        RunDefaultWindowCallback();
        run().loopStatus = QApplication::exec();
    } catch (...) {
        run().failed = true;
        ReportUnhandledException(std::current_exception(), "start-up");
    }
}

void SetDefaultWindowCallback(std::function<void()> callback)
{
    run().defaultWindowCallback = std::move(callback);
}

void RunDefaultWindowCallback()
{
    RunRegistered(run().defaultWindowCallback, "default-window callback");
}

void SetReopenCallback(std::function<void()> callback)
{
    run().reopenCallback = std::move(callback);
}

void RunReopenCallback()
{
    RunRegistered(run().reopenCallback, "reopen callback");
}

int FinaliseAndExit()
{
    delete run().app.data();
    // A run that ended in the last-resort report must not look like success to whoever started it.
    const int status = run().failed ? 1 : run().loopStatus;
    run() = RunState{};
    return status;
}

void QuitApplication()
{
    // Closing first lets every window's Close handler run before the loop ends.
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}

} // namespace tk
