#pragma once

#include "Controls.h"
#include "Convert.h"
#include "Handlers.h"
#include "LastResort.h"
#include "MenuBar.h"
#include "Platform.h"
#include "WindowLookup.h"
#include "WindowProperties.h"

#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>
#include <optional>
#include <type_traits>

namespace tk {

// The program's side of a window: the construction steps and the notifications it may handle.
class WindowEvents
{
public:
    virtual ~WindowEvents() = default;
    virtual void Layout() = 0;
    virtual void CreateControls() = 0;
    virtual void AddMenuHandlers(QObject* /*handlerOwner*/) {}
    virtual void Event_Open() {}
    virtual void Event_Close() {}
    virtual void Event_EnableMenuItems() {}
};

// A program window over a Qt window class (QMainWindow for a document window, QDialog for one shown
// modally). It carries its class-record name for the live-window lookup, is deleted once closed, and runs
// the program's Close handler while it is still found.
template <class Base> class Window : public Base, public WindowEvents
{
public:
    explicit Window(const char* classRecordName)
    {
        SetClassRecordName(this, classRecordName);
        this->setAttribute(Qt::WA_DeleteOnClose);
        if constexpr (std::is_base_of_v<QMainWindow, Base>)
            this->setCentralWidget(new QWidget);
    }

    // Where the controls live.
    QWidget* ContentArea()
    {
        if constexpr (std::is_base_of_v<QMainWindow, Base>)
            return this->centralWidget();
        else
            return this;
    }

    void ApplyProperties(const WindowProperties& properties)
    {
        ApplyWindowProperties(this, ContentArea(), properties);
    }

    // Shows the bar's menus in this window; the bar stays shared with the application.
    void SetMenuBar(MenuBar* bar) requires std::is_base_of_v<QMainWindow, Base>
    {
        menuBar_ = bar;
        auto* widget = new QMenuBar;
        bar->InstallInto(widget);
        this->setMenuBar(widget);
        QObject::connect(bar, &MenuBar::MenuAboutToShow, this, [this] { RaiseEnableMenuItems(); });
    }
    MenuBar* AttachedMenuBar() const { return menuBar_.data(); }

    void Show()
    {
        if (!this->isVisible())
            PlaceForShowing(this);
        this->show();
        this->raise();
        this->activateWindow();
    }

    // The window's outer left and top edges in screen pixels, read and set with the same meaning. Where the
    // platform cannot tell where a window is, the edges last set are reported: an edge just set reads back
    // unchanged, and nothing made up is reported instead.
    qint64 Left() const { return EdgesReported() ? this->pos().x() : setEdges_->x(); }
    qint64 Top() const { return EdgesReported() ? this->pos().y() : setEdges_->y(); }
    void SetLeft(qint64 left) { MoveTo(left, Top()); }
    void SetTop(qint64 top) { MoveTo(Left(), top); }

    // Shows the window modally; returns once it has closed.
    void ShowModal() requires std::is_base_of_v<QDialog, Base>
    {
        PlaceForShowing(this);
        this->exec();
    }

    // The enable-menu-items notification: first on the focused text field, then on the window.
    void RaiseEnableMenuItems()
    {
        tk::RaiseEnableMenuItems(this->focusWidget());
        CallGuarded("an enable-menu-items handler", [this] { Event_EnableMenuItems(); });
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (!IsLive(this)) {
            Base::closeEvent(event);
            return;
        }
        CallGuarded("a Close handler", [this] { Event_Close(); });
        MarkClosed(this);
        Base::closeEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if constexpr (std::is_base_of_v<QDialog, Base>) {
            // Escape acts only through a cancel button; a dialog without one stays open.
            if (event->matches(QKeySequence::Cancel)) {
                for (auto* button : this->template findChildren<PushButton*>()) {
                    if (button->IsCancel() && button->isVisible() && button->isEnabled()) {
                        button->click();
                        break;
                    }
                }
                return;
            }
        }
        Base::keyPressEvent(event);
    }

private:
    bool EdgesReported() const { return !setEdges_ || PlatformReportsWindowPosition(); }

    void MoveTo(qint64 left, qint64 top)
    {
        // Qt's geometry is int and X11's 16-bit: an edge this far off is off every screen anyway.
        constexpr qint64 farthest = 1 << 24;
        const QPoint edges(int(std::clamp(left, -farthest, farthest)),
                           int(std::clamp(top, -farthest, farthest)));
        this->move(edges);
        setEdges_ = edges;
    }

    QPointer<MenuBar> menuBar_;
    std::optional<QPoint> setEdges_;
};

// Builds a window: per-instance defaults (its constructor), Layout, CreateControls, AddMenuHandlers, then
// Open; a document window whose set says visible is shown at the end. A step that throws leaves no window.
template <class W> W* ConstructWindow()
{
    auto* window = new W;
    try {
        window->Layout();
        window->CreateControls();
        ApplyTabOrder(window);
        window->AddMenuHandlers(window);
        window->Event_Open();
    } catch (...) {
        MarkClosed(window);
        delete window;
        throw;
    }
    if constexpr (!std::is_base_of_v<QDialog, W>) {
        if (DesignVisible(window))
            window->Show();
    }
    return window;
}

// The open window of the class, or a newly built one; never nothing.
template <class W> W* SharedInstance()
{
    if (QWidget* open = FindLiveWindow(W::ClassRecordName))
        return Convert<W>(open);
    return ConstructWindow<W>();
}

} // namespace tk
