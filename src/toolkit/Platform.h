#pragma once

#include <QPixmap>
#include <QString>

#include <functional>

// The program's few contacts with the system outside Qt's widgets, each in one replaceable place.
namespace tk {

// Puts one plain text on the system clipboard.
void SetClipboardText(const QString& text);

// Hands an address to the system's URL opener (browser, mail program). Throws PlatformError on failure.
void OpenUrl(const QString& address);

// The platform's folder of installed applications.
QString ApplicationsFolder();

// Starts a program item; 0 for success, the system's error number (never 0) for a failure.
int StartItem(const QString& path);

// Loads a picture delivered beside the executable; a null pixmap when there is none.
QPixmap LoadPicture(const QString& fileName);

// Switches on following the system's dark appearance, before the application object exists.
void EnableDarkAppearance();

// Where the user chose no platform plug-in (no QT_QPA_PLATFORM, no -platform argument) and an X display is
// there, the application runs on X11 (XWayland in a Wayland session): native Wayland lets a program neither
// place its window nor learn where it is. Called just before the application object is made; the returned
// guard puts the environment back once it exists, so the programs it starts inherit the user's unchanged.
class PlatformChoice
{
public:
    PlatformChoice(int argc, const char* const* argv);
    ~PlatformChoice();
    Q_DISABLE_COPY_MOVE(PlatformChoice)

private:
    bool chosen_ = false;
};

// Whether the platform reports where a top-level window is (native Wayland does not).
bool PlatformReportsWindowPosition();

// Test seams: replace the applications folder or the way an item is started; empty restores the real one.
void SetApplicationsFolderForTesting(std::function<QString()> folder);
void SetItemStarterForTesting(std::function<int(const QString&)> starter);

} // namespace tk
