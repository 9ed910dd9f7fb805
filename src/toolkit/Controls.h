#pragma once

#include "CaptionFit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include <cstddef>

class QStyleOptionButton;

namespace tk {

// A single-line text field. It keeps its selection while a menu of its window is open, so that the Edit
// menu's commands act on what the user selected, also when the menu bar took the focus by keyboard.
class TextField : public QLineEdit
{
    Q_OBJECT
public:
    explicit TextField(QWidget* parent = nullptr);

    // Sets the text and raises the text-changed notification even when the text stays the same, so that
    // whatever follows the text (enabled states) agrees with it from the first moment.
    void SetText(const QString& text);

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

// A label. A caption too big for the label (too wide, or with too many lines when it wraps) is drawn in the
// same font, just small enough to fit whole; one that fits is drawn by Qt as it stands.
class Label : public QLabel
{
    Q_OBJECT
public:
    explicit Label(QWidget* parent = nullptr) : QLabel(parent) {}
    // The font the caption is drawn in: font(), or the smaller one it takes to fit.
    QFont PaintedFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int DrawingFlags() const;

    mutable CaptionFit fit_;
};

// A push button. Like a label, it draws a caption too wide for it just small enough to fit whole.
class PushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit PushButton(QWidget* parent = nullptr) : QPushButton(parent) {}
    bool IsCancel() const { return cancel_; }
    void SetCancel(bool cancel) { cancel_ = cancel; }
    // The font the caption is drawn in: font(), or the smaller one it takes to fit.
    QFont PaintedFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont PaintedFont(const QStyleOptionButton& option) const;

    bool cancel_ = false;
    mutable CaptionFit fit_;
};

// A picture area: draws its background picture, or nothing when it has none.
class Canvas : public QWidget
{
    Q_OBJECT
public:
    explicit Canvas(QWidget* parent = nullptr) : QWidget(parent) {}
    void SetBackdrop(const QPixmap& picture);
    QPixmap Backdrop() const { return backdrop_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap backdrop_;
};

enum class ControlKind
{
    Label,
    TextField,
    PushButton,
    Canvas
};

// A control's design-time property set. Alignment: 0 default, 1 left, 2 centred, 3 right. Colours are
// 0xAARRGGBB with AA the transparency (0 = opaque). Font size 0 is the system's default size. A text colour
// that would be hard to read on what the control is drawn on is lightened or darkened just enough, or, when
// black or grey, drawn in the theme's text colour (see Contrast.h). A label's buddy is the control it names
// (for screen readers, as in Qt forms).
struct ControlProperties
{
    const char* name;
    ControlKind kind;
    int left;
    int top;
    int width;
    int height;
    int tabIndex;
    const char* text = "";
    bool enabled = true;
    bool visible = true;
    double fontSize = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int alignment = 0;
    quint32 textColor = 0x00000000;
    bool hasBackgroundColor = false;
    quint32 backgroundColor = 0x00FFFFFF;
    const char* buddy = nullptr;
    bool multiline = false;
    const char* tooltip = "";
    bool defaultButton = false;
    bool cancelButton = false;
    bool takesFocus = true;
};

// Creates a control for the window, adds it under its name, finds it again and applies its property set.
// The window owns it from then on. Handlers are attached by the caller, after this returns.
QWidget* AddControl(QWidget* window, const ControlProperties& properties);

// Puts the window's controls in the tab order of their tab indexes.
void ApplyTabOrder(QWidget* window);

// One row of a window's control table: the control's property set and the window's member that attaches the
// control's handlers (none for a control without handlers).
template <class Window> struct ControlRow
{
    ControlProperties properties;
    void (Window::*attachHandlers)() = nullptr;
};

// Gives the label the control it names as its buddy, once both exist.
void SetBuddy(QWidget* area, const ControlProperties& label);

// Creates the table's controls in its order inside area; each control is complete with its handlers before
// the next one is made. Buddies are set at the end, since a label may name a control made after it.
template <class Window, std::size_t N>
void CreateControlsFrom(Window& window, QWidget* area, const ControlRow<Window> (&rows)[N])
{
    for (const ControlRow<Window>& row : rows) {
        AddControl(area, row.properties);
        if (row.attachHandlers)
            (window.*row.attachHandlers)();
    }
    for (const ControlRow<Window>& row : rows)
        SetBuddy(area, row.properties);
}

} // namespace tk
