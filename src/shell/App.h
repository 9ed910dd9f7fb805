#pragma once

#include "toolkit/Application.h"

// The application object: version data, the shared menu bar, the first-run settings and the system's
// reopen request.
class App : public tk::Application
{
    Q_OBJECT
public:
    App(int& argc, char** argv) : tk::Application(argc, argv) {}

    // The reopen request ("aevt"/"rapp") shows the calculator window, built anew when none is open, through
    // the callback that the start-up registers.
    bool Event_HandleAppleEvent(QObject* event, const QString& eventClass, const QString& eventId) override;
    // Seeds a missing settings file with the first-run defaults.
    void Event_Open() override;
    void Constructor() {}
};

// The registered application object. Throws ConversionError for an object of another class.
App* AppInstance();
