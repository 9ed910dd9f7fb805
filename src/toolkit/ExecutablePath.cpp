#include "ExecutablePath.h"

#include "Errors.h"

#include <QCoreApplication>

namespace tk {

namespace {
QString& injectedPath()
{
    static QString path;
    return path;
}
} // namespace

QString ExecutableFilePath()
{
    if (!injectedPath().isEmpty())
        return injectedPath();
    if (!QCoreApplication::instance())
        throw NilObjectError("application object");
    return QCoreApplication::applicationFilePath();
}

void SetExecutableFilePathForTesting(const QString& fullPath)
{
    injectedPath() = fullPath;
}

} // namespace tk
