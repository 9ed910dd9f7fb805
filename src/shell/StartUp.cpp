#include "StartUp.h"

#include "App.h"
#include "MenuBar1.h"
#include "toolkit/Platform.h"
#include "windows/MainWindow.h"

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
        app->SetVersionData({.major = 1,
                             .minor = 1,
                             .patch = 0,
                             .nonRelease = 0,
                             .stage = 3, // final release
                             .longVersion = {},
                             .shortVersion = {},
                             .packageInfo = {}});
        app->SetMenuBar(MenuBar1::SharedInstance());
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
    tk::SharedInstance<MainWindow>();
}
