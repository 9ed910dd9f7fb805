/*
 * Turns a design-time property set into window flags, title, size limits, background and
 * full-screen state, and stores the visible flag and placement as dynamic properties.
 * DesignVisible and PlaceForShowing read those back later, so ApplyWindowProperties must run
 * first; a window never given a placement reads 0 and is not moved.
 */
#include "WindowProperties.h"

#include <QApplication>
#include <QLayout>
#include <QScreen>
#include <QString>
#include <QWidget>

namespace tk {

namespace {

const char* const kVisibleProperty = "tkDesignVisible";
const char* const kPlacementProperty = "tkPlacement";

Qt::WindowFlags flagsFor(const WindowProperties& p)
{
    // Kind 8 gets only a title bar, whatever the box fields say.
    if (p.kind == 8)
        return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    Qt::WindowFlags flags =
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    if (p.closeBox)
        flags |= Qt::WindowCloseButtonHint;
    if (p.minimiseBox)
        flags |= Qt::WindowMinimizeButtonHint;
    // A full-screen box is given the maximise button here.
    if (p.maximiseBox || p.fullScreenBox)
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

QPoint centredIn(const QRect& area, const QSize& size)
{
    // Integer halves: an 800x600 frame in a 1920x1080 area at the origin lands at (560, 240).
    return {area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2};
}

} // namespace

void ApplyWindowProperties(QWidget* window, QWidget* contentArea, const WindowProperties& p)
{
    window->setWindowFlags(flagsFor(p));
    window->setWindowTitle(QString::fromUtf8(p.title));
    if (p.resizable) {
        contentArea->resize(p.width, p.height);
        window->setMinimumSize(p.minWidth, p.minHeight);
        window->setMaximumSize(p.maxWidth, p.maxHeight);
    } else {
        contentArea->setFixedSize(p.width, p.height);
        // With a layout the window follows the layout's size; without one the window itself is
        // fixed.
        if (window->layout())
            window->layout()->setSizeConstraint(QLayout::SetFixedSize);
        else
            window->setFixedSize(p.width, p.height);
    }
    if (p.ownBackgroundColour) {
        QPalette palette = window->palette();
        // The mask drops any high byte: 0xFF336699 becomes 0x336699.
        palette.setColor(QPalette::Window, QColor::fromRgb(p.backgroundColour & 0xFFFFFF));
        window->setPalette(palette);
        window->setAutoFillBackground(true);
    }
    if (p.fullScreen)
        window->setWindowState(Qt::WindowFullScreen);
    window->setProperty(kVisibleProperty, p.visible);
    window->setProperty(kPlacementProperty, p.placement);
    if (window->layout())
        window->layout()->activate();
    window->adjustSize();
}

bool DesignVisible(const QWidget* window)
{
    return window->property(kVisibleProperty).toBool();
}

void PlaceForShowing(QWidget* window)
{
    const int placement = window->property(kPlacementProperty).toInt();
    // Placement 0 and any unknown value leave the position alone.
    if (placement != 1 && placement != 2)
        return;
    // Centre the frame where the platform knows it before the first show; on X11 it is known only once a
    // window manager has framed the window, so there the content is centred.
    window->winId();
    const QSize size = window->frameGeometry().size();
    if (placement == 1) {
        QWidget* over = QApplication::activeWindow();
        // When the window itself is active or none is, placement 1 falls back to the primary
        // screen.
        if (over && over != window) {
            window->move(centredIn(over->frameGeometry(), size));
            return;
        }
    }
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window->move(centredIn(screen->availableGeometry(), size));
}

} // namespace tk
