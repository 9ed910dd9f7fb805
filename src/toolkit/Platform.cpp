#include "Platform.h"

#include "Errors.h"
#include "ExecutablePath.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <QProcess>
#endif

namespace tk {

namespace {

std::function<QString()>& applicationsFolderOverride()
{
    static std::function<QString()> folder;
    return folder;
}

std::function<int(const QString&)>& itemStarterOverride()
{
    static std::function<int(const QString&)> starter;
    return starter;
}

#ifdef Q_OS_UNIX
// Starts the item detached from this process (a grandchild, so no zombie is left) and gives exec's error
// number, or 0 once exec succeeded. Only async-signal-safe calls run between fork and exec.
int spawnDetached(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    int report[2];
    if (pipe(report) != 0)
        return errno;
    fcntl(report[0], F_SETFD, FD_CLOEXEC);
    fcntl(report[1], F_SETFD, FD_CLOEXEC);
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        close(report[0]);
        close(report[1]);
        return error;
    }
    if (child == 0) {
        const pid_t grandchild = fork();
        if (grandchild > 0)
            _exit(0);
        if (grandchild == 0) {
            setsid();
            char* const argv[] = {const_cast<char*>(file.constData()), nullptr};
            execv(file.constData(), argv);
        }
        // Only a failed exec or a failed second fork gets here: report why, so a failure never reads as
        // success.
        const int error = errno;
        (void)!write(report[1], &error, sizeof error);
        _exit(1);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    return got == ssize_t(sizeof error) && error != 0 ? error : 0;
}
#endif

} // namespace

void SetClipboardText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void OpenUrl(const QString& address)
{
    if (!QDesktopServices::openUrl(QUrl::fromUserInput(address)))
        throw PlatformError("the URL opener failed for " + address.toStdString());
}

QString ApplicationsFolder()
{
    if (applicationsFolderOverride())
        return applicationsFolderOverride()();
#ifdef Q_OS_WIN
    return QDir::fromNativeSeparators(
        qEnvironmentVariable("ProgramFiles", QStringLiteral("C:\\Program Files")));
#else
    return QStringLiteral("/usr/share/applications");
#endif
}

int StartItem(const QString& path)
{
    if (itemStarterOverride())
        return itemStarterOverride()(path);
#ifdef Q_OS_UNIX
    return spawnDetached(path);
#else
    // Elsewhere Qt's detached start is all there is; it gives no error number, so failure is a generic one.
    return QProcess::startDetached(path, {}) ? 0 : 1;
#endif
}

QPixmap LoadPicture(const QString& fileName)
{
    const std::optional<QDir> folder = FolderOfExecutable(ExecutableFilePath());
    return folder ? QPixmap(folder->filePath(fileName)) : QPixmap();
}

bool PlatformReportsWindowPosition()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void SetApplicationsFolderForTesting(std::function<QString()> folder)
{
    applicationsFolderOverride() = std::move(folder);
}

void SetItemStarterForTesting(std::function<int(const QString&)> starter)
{
    itemStarterOverride() = std::move(starter);
}

} // namespace tk
