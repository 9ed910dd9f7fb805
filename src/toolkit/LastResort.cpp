#include "LastResort.h"

#include "Application.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <stdexcept>

namespace tk {

namespace {

// The report names the program as the system knows it: the application's name (its executable's by
// default), or the executable of the command line when the failure came before the application object.
QByteArray programName()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationName().toLocal8Bit();
    if (char** argv = StartArgv(); argv && argv[0])
        return QFileInfo(QFile::decodeName(argv[0])).fileName().toLocal8Bit();
    return QByteArrayLiteral("program");
}

} // namespace

void ReportUnhandledException(std::exception_ptr error, const char* where) noexcept
{
    const char* what = "unknown exception";
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    try {
        std::fprintf(stderr, "%s: unhandled exception in %s: %s\n", programName().constData(), where, what);
    } catch (...) {
        std::fprintf(stderr, "unhandled exception in %s: %s\n", where, what);
    }
    std::fflush(stderr);
}

} // namespace tk
