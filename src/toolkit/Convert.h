#pragma once

#include "Errors.h"

#include <QObject>
#include <string>

namespace tk {

// Checked conversion: nothing stays nothing, an object of another class raises ConversionError.
template <class T> T* Convert(QObject* object)
{
    if (!object)
        return nullptr;
    if (T* converted = qobject_cast<T*>(object))
        return converted;
    throw ConversionError(std::string(object->metaObject()->className()) + " to " +
                          T::staticMetaObject.className());
}

// A window's control by its name, converted to its kind; nothing when no control bears the name.
template <class T> T* FindControl(const QObject* window, const char* name)
{
    if (!window)
        throw NilObjectError("window");
    return Convert<T>(window->findChild<QObject*>(QString::fromLatin1(name)));
}

} // namespace tk
