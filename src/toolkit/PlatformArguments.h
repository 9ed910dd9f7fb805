#pragma once

#include <QByteArray>
#include <QByteArrayList>

#include <vector>

// The platform plug-in Qt is asked for, handed over on the command line Qt receives. The environment is
// never changed: other threads (D-Bus, the GTK theme) may read it at any time, and the programs the
// calculator starts inherit it exactly as the user set it.
namespace tk {

enum class WindowSystem
{
    X11OrWayland, // Linux and the other Unix desktops
    Windows,
    Other,
};

// The window system this program was built for.
WindowSystem BuiltForWindowSystem();

// What the platform choice depends on besides the command line.
struct PlatformSituation
{
    WindowSystem system = WindowSystem::Other;
    QByteArray platformVariable; // QT_QPA_PLATFORM; empty counts as unset, as it does for Qt
    QByteArray display;          // DISPLAY
    bool darkAppearance = false; // EnableDarkAppearance was called
};

// The command line Qt is to receive: the user's, with "-platform VALUE" after the program's name where the
// user chose no platform (QT_QPA_PLATFORM, -platform or --platform).
// - X11 or Wayland with an X display named: "xcb;wayland". X11 first, because native Wayland lets a program
//   neither place its window nor learn where it is; Qt tries the next entry when a display named in a stale
//   DISPLAY is gone.
// - Windows, dark appearance wished: "windows:darkmode=2", as Qt follows a dark theme only when asked to.
// Otherwise Qt picks by its own rules.
QByteArrayList ArgumentsForQt(const QByteArrayList& userArguments, const PlatformSituation& situation);

// Asks for following the system's dark appearance; takes effect for the application object made afterwards.
void EnableDarkAppearance();

// The start values as Qt is to receive them, in the form QApplication takes. Qt keeps references to the
// count and the list and removes the options it consumes, so the copy must outlive the application object;
// the start values themselves stay as they were.
class QtArguments
{
public:
    QtArguments(int argc, const char* const* argv);
    Q_DISABLE_COPY_MOVE(QtArguments)

    int& Count() { return count_; }
    char** Values() { return pointers_.data(); }

private:
    QByteArrayList arguments_;
    std::vector<char*> pointers_;
    int count_ = 0;
};

} // namespace tk
