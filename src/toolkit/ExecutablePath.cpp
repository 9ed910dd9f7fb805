#include "ExecutablePath.h"

#include "Errors.h"

#include <QCoreApplication>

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

void SetExecutableFilePathForTesting(const QString& fullPath)
{
    if (fullPath.isEmpty())
        injectedPath().reset();
    else
        injectedPath() = fullPath;
}

void SetExecutableFilePathUnknownForTesting()
{
    injectedPath() = QString();
}

} // namespace tk
