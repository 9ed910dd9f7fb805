#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>

#include <functional>

namespace tk {

class MenuBar;
class QtArguments;

struct VersionData
{
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;
    qint64 nonRelease = 0;
    qint64 stage = 0;
    QString longVersion;
    QString shortVersion;
    QString packageInfo;
};

// The application object the program derives its own from. It carries the version data and the default
// menu bar, and is the last line of defence: an exception escaping an event handler is reported and the
// program goes on.
class Application : public QApplication
{
    Q_OBJECT
public:
    // Qt receives a copy of argc and argv with the platform choice (see QtArguments); they stay as given.
    Application(int& argc, char** argv);
    ~Application() override;

    void SetVersionData(const VersionData& data) { version_ = data; }
    const VersionData& Version() const { return version_; }
    qint64 MajorVersion() const { return version_.major; }
    qint64 MinorVersion() const { return version_.minor; }

    // The application's default menu bar; the application keeps it for the rest of the run.
    void SetMenuBar(MenuBar* bar);
    MenuBar* DefaultMenuBar() const;

    // The application's Open event, raised once at start-up before the default window is built.
    virtual void Event_Open() {}
    // A request event that the system sends to the application; answers whether it was handled.
    virtual bool Event_HandleAppleEvent(QObject* event, const QString& eventClass, const QString& eventId);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    explicit Application(QtArguments& arguments);

    VersionData version_;
    QPointer<MenuBar> menuBar_;
};

// The toolkit's side of a run, around the program's own start-up sequence.
// Initialises the run-time with the process's start values, unchanged; the program reads none of them.
void InitRuntime(int& argc, char** argv);
int& StartArgc();
char** StartArgv();

// Registers the application object; the toolkit keeps it until the finalisers run.
void RegisterApplication(Application* app);
// The registered application object; throws NilObjectError when there is none.
Application* RegisteredApplication();

// The run between the run-time's start and its finalisers: the program's init sequence (which creates and
// registers the application object), the application's Open event, the default-window callback, then the
// event loop. An exception from any of them skips the rest and goes to the last-resort report.
void RunApplication(const std::function<void()>& initSequence,
                    const std::function<void()>& defaultWindowCallback);
// The callback that opens the default window. RunApplication registers it; a test that starts the program
// without the event loop registers it itself.
void SetDefaultWindowCallback(std::function<void()> callback);
// Runs the default-window callback, once at start-up. NilObjectError when none is registered.
void RunDefaultWindowCallback();
// What the system's reopen request does: show the default window, building it anew when none is open. The
// program registers it with its application object; NilObjectError when none is registered.
void SetReopenCallback(std::function<void()> callback);
void RunReopenCallback();
// Runs the finalisers and gives the exit status: the event loop's, or failure after a last-resort report.
int FinaliseAndExit();

// Closes every window (their Close handlers run), then ends the event loop.
void QuitApplication();

} // namespace tk
