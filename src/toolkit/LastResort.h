#pragma once

#include <exception>
#include <utility>

namespace tk {

// Writes an exception that nobody handled to stderr, once. Never throws.
void ReportUnhandledException(std::exception_ptr error, const char* where) noexcept;

// Runs a program handler that Qt called. An exception escaping it is reported and dropped, so that none ever
// crosses Qt's event loop; the handler then answers `fallback`.
template <class Result, class F> Result CallGuarded(const char* where, Result fallback, F&& handler) noexcept
{
    try {
        return std::forward<F>(handler)();
    } catch (...) {
        ReportUnhandledException(std::current_exception(), where);
        return fallback;
    }
}

template <class F> void CallGuarded(const char* where, F&& handler) noexcept
{
    try {
        std::forward<F>(handler)();
    } catch (...) {
        ReportUnhandledException(std::current_exception(), where);
    }
}

} // namespace tk
