#pragma once

#include <stdexcept>
#include <string>

namespace tk {

// Using an object that is not there: a missing control, window, menu item or application object.
class NilObjectError : public std::runtime_error
{
public:
    explicit NilObjectError(const std::string& what) : std::runtime_error("nil object: " + what) {}
};

// A checked conversion met an object of another class.
class ConversionError : public std::runtime_error
{
public:
    explicit ConversionError(const std::string& what) : std::runtime_error("conversion failed: " + what) {}
};

// A platform operation (URL opener, file system) reported failure.
class PlatformError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Throws NilObjectError when p is null; returns p otherwise, so it reads inline: Require(field(), "field").
template <class T> T* Require(T* p, const char* what)
{
    if (!p)
        throw NilObjectError(what);
    return p;
}

} // namespace tk
