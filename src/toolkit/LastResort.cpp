#include "LastResort.h"

#include <cstdio>
#include <stdexcept>

namespace tk {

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
    std::fprintf(stderr, "Ratix: unhandled exception in %s: %s\n", where, what);
    std::fflush(stderr);
}

} // namespace tk
