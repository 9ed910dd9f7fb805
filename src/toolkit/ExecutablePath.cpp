/*
 * Returns the running executable's path, unless a test has injected one. The injected value lives
 * in a function-local static optional. When the optional holds a value, that value is returned
 * without asking Qt, even if it is an empty string.
 */
#include "ExecutablePath.h"

#include "Errors.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <optional>

namespace tk {

namespace {
std::optional<QString>& injectedPath()
{
    static std::optional<QString> path;
    return path;
}
} // namespace

QString ExecutableFilePath()
{
    if (injectedPath())
        return *injectedPath();
    if (!QCoreApplication::instance())
        throw NilObjectError("application object");
    return QCoreApplication::applicationFilePath();
}

std::optional<QDir> FolderOfExecutable(const QString& executablePath)
{
    // An empty or relative path would resolve against the working folder, so it yields no folder
    // at all.
    if (!QDir::isAbsolutePath(executablePath))
        return std::nullopt;
    return QFileInfo(executablePath).absoluteDir();
}

void SetExecutableFilePathForTesting(const QString& fullPath)
{
    if (fullPath.isEmpty())
        injectedPath().reset();
    else
        injectedPath() = fullPath;
}

void SetExecutableFilePathUnknownForTesting()
{
    // Engages the optional with an empty string, so ExecutableFilePath returns "" instead of
    // falling back to Qt.
    injectedPath() = QString();
}

} // namespace tk
