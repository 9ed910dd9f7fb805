#include "StartUp.h"

#include "app/Version.h"
#include "shell/App.h"
#include "shell/MenuBar1.h"
#include "toolkit/PlatformArguments.h"
#include "windows/MainWindow.h"

#include <QIcon>

int ProgramEntry(int& argc, char** argv)
{
    tk::InitRuntime(argc, argv);
    AppMain();
    return tk::FinaliseAndExit();
}

void AppMain()
{
    tk::RunApplication(InitSequence, DefaultWindowCallback);
}

void InitSequence()
{
    tk::EnableDarkAppearance();
    CreateApp();
}

void CreateApp()
{
    auto* app = new App(tk::StartArgc(), tk::StartArgv());
    try {
        app->Constructor();
        app->SetVersionData({.major = version::kMajor,
                             .minor = version::kMinor,
                             .patch = version::kPatch,
                             .nonRelease = 0,
                             .stage = 3, // final release
                             .longVersion = {},
                             .shortVersion = {},
                             .packageInfo = {}});
        app->SetMenuBar(MenuBar1::SharedInstance());
        // Every window without an icon of its own shows the application's: title bar, task bar, switcher.
        // A few small PNGs: each image is decoded here and sent to the window system at the first show.
        QIcon icon;
        for (const int side : {16, 32, 48, 64})
            icon.addFile(QStringLiteral(":/icons/Ratix-%1.png").arg(side));
        app->setWindowIcon(icon);
        tk::SetReopenCallback(ShowDefaultWindow);
    } catch (...) {
        delete app;
        throw;
    }
    tk::RegisterApplication(app);
}

void DefaultWindowCallback()
{
    OpenDefaultWindow();
}

void OpenDefaultWindow()
{
    // Obtained only: its design-time property set shows it; showing it again would raise and activate it
    // a second time.
    tk::SharedInstance<MainWindow>();
}

void ShowDefaultWindow()
{
    tk::Require(tk::SharedInstance<MainWindow>(), "MainWindow")->Show();
}
