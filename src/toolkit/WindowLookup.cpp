/*
 * Tags windows with two dynamic Qt properties: a class-record name set at construction and a
 * closed flag set by MarkClosed. IsLive needs the name present and the flag unset, so
 * FindLiveWindow's scan of top-level widgets skips closed windows awaiting deletion and returns
 * the first live match.
 */
#include "WindowLookup.h"

#include <QApplication>
#include <QByteArray>
#include <QWidget>

namespace tk {

namespace {
const char* const kClassRecordProperty = "tkClassRecord";
const char* const kClosedProperty = "tkClosed";
} // namespace

void SetClassRecordName(QWidget* window, const char* classRecordName)
{
    window->setProperty(kClassRecordProperty, QByteArray(classRecordName));
}

bool IsLive(const QWidget* window)
{
    // An untagged widget has no valid name property, so it never counts as live.
    return window && window->property(kClassRecordProperty).isValid() &&
           !window->property(kClosedProperty).toBool();
}

QWidget* FindLiveWindow(const char* classRecordName)
{
    const QByteArray wanted(classRecordName);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (IsLive(window) && window->property(kClassRecordProperty).toByteArray() == wanted)
            return window;
    }
    return nullptr;
}

void MarkClosed(QWidget* window)
{
    window->setProperty(kClosedProperty, true);
}

} // namespace tk
