#pragma once

#include "toolkit/WindowLookup.h"

#include <QApplication>
#include <QWidget>

// Closes every window of the program still open (their Close handlers run) and lets Qt delete them, so the
// next SharedInstance builds afresh. Built but never shown windows count as open too.
inline void closeProgramWindows()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (tk::IsLive(window))
            window->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
