#pragma once

#include <QtGlobal>

class QWidget;

namespace tk {

// A window's design-time property set. Width and height are the content area's. Kind 0 is a document
// window with the boxes it names; kind 8 a modal dialog without any box. Placement 0 leaves the position
// to the program, 1 centres the window over the active window, 2 on the main screen.
struct WindowProperties
{
    int width;
    int height;
    int minWidth;
    int minHeight;
    int maxWidth;
    int maxHeight;
    int kind;
    const char* title;
    bool closeBox;
    bool maximiseBox;
    bool minimiseBox;
    bool fullScreenBox;
    bool resizable;
    bool compositeDrawing; // another platform's setting; no effect here
    int windowDefinition;  // another platform's setting; no effect here
    bool fullScreen;
    int placement;
    bool visible;
    bool ownBackgroundColour;
    quint32 backgroundColour;
    bool menuBarVisible;
    bool liveResizing;
};

// Applies the set to a window whose controls live in contentArea (the window itself for a dialog).
void ApplyWindowProperties(QWidget* window, QWidget* contentArea, const WindowProperties& properties);

// Whether the set said the window is visible once built, and where it goes when it is shown.
bool DesignVisible(const QWidget* window);
void PlaceForShowing(QWidget* window);

} // namespace tk
