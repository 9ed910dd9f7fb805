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

// Loads a picture delivered beside the executable; a null pixmap when there is none, or when where the
// executable is cannot be told.
QPixmap LoadPicture(const QString& fileName);

// Whether the platform reports where a top-level window is (native Wayland does not).
bool PlatformReportsWindowPosition();

// Test seams: replace the applications folder or the way an item is started; empty restores the real one.
void SetApplicationsFolderForTesting(std::function<QString()> folder);
void SetItemStarterForTesting(std::function<int(const QString&)> starter);

} // namespace tk
