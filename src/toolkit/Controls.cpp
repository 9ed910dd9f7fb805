#include "Controls.h"

#include "CaptionFit.h"
#include "Contrast.h"
#include "Convert.h"

#include <QFocusEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>
#include <limits>

namespace tk {

namespace {

const char* const kTabIndexProperty = "tkTabIndex";

QColor colourOf(quint32 argb)
{
    return QColor((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, 255 - int((argb >> 24) & 0xFF));
}

// A single line stands in the middle of its control's height; a text of several lines starts at the top.
Qt::Alignment alignmentOf(int alignment, bool multiline = false)
{
    const Qt::Alignment vertical = multiline ? Qt::AlignTop : Qt::AlignVCenter;
    switch (alignment) {
    case 2:
        return Qt::AlignHCenter | vertical;
    case 3:
        return Qt::AlignRight | vertical;
    default:
        return Qt::AlignLeft | vertical;
    }
}

QWidget* createControl(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Label:
        return new Label;
    case ControlKind::TextField:
        return new TextField;
    case ControlKind::PushButton:
        return new PushButton;
    case ControlKind::Canvas:
        return new Canvas;
    }
    return nullptr;
}

void applyCommon(QWidget* control, const ControlProperties& p)
{
    control->setGeometry(p.left, p.top, p.width, p.height);
    control->setProperty(kTabIndexProperty, p.tabIndex);
    control->setEnabled(p.enabled);
    control->setVisible(p.visible);
    QFont font = control->font();
    // Sizes are in pixels, so a text fits the control's pixel size whatever the screen's resolution.
    if (p.fontSize > 0)
        font.setPixelSize(int(p.fontSize));
    font.setBold(p.bold);
    font.setItalic(p.italic);
    font.setUnderline(p.underline);
    control->setFont(font);
    control->setToolTip(QString::fromUtf8(p.tooltip));
    if (!p.takesFocus)
        control->setFocusPolicy(Qt::NoFocus);
}

void applyBackgroundColour(QWidget* control, quint32 argb)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::Base, colourOf(argb));
    control->setPalette(palette);
}

void applyKind(QWidget* control, const ControlProperties& p)
{
    const QString text = QString::fromUtf8(p.text);
    if (auto* label = qobject_cast<Label*>(control)) {
        label->setText(text);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(alignmentOf(p.alignment, p.multiline));
        label->setWordWrap(p.multiline);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        KeepTextReadable(label, colourOf(p.textColor));
    } else if (auto* field = qobject_cast<TextField*>(control)) {
        // A text field takes any text; Qt's default would cut it at 32767 characters.
        field->setMaxLength(std::numeric_limits<int>::max());
        field->setText(text);
        field->setAlignment(alignmentOf(p.alignment));
        if (p.hasBackgroundColor)
            applyBackgroundColour(field, p.backgroundColor);
        KeepTextReadable(field, colourOf(p.textColor));
    } else if (auto* button = qobject_cast<PushButton*>(control)) {
        button->setText(text);
        // Return presses only a default button, never the one that happens to have the focus.
        button->setAutoDefault(false);
        button->setDefault(p.defaultButton);
        button->SetCancel(p.cancelButton);
    }
}

} // namespace

TextField::TextField(QWidget* parent) : QLineEdit(parent) {}

void TextField::SetText(const QString& text)
{
    const bool same = text == this->text();
    setText(text);
    if (same)
        emit textChanged(text);
}

void TextField::focusOutEvent(QFocusEvent* event)
{
    if (event->reason() == Qt::MenuBarFocusReason) {
        // Leave as for a popup menu: the selection stays for the Edit menu's commands.
        QFocusEvent asPopup(QEvent::FocusOut, Qt::PopupFocusReason);
        QLineEdit::focusOutEvent(&asPopup);
        return;
    }
    QLineEdit::focusOutEvent(event);
}

// The flags QLabel draws a plain-text caption with, so that the caption is measured as Qt lays it out.
int Label::DrawingFlags() const
{
    const Qt::LayoutDirection direction = text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    int flags = int(QStyle::visualAlignment(direction, alignment())) | (wordWrap() ? Qt::TextWordWrap : 0) |
                (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    // Only a label with a buddy turns "&" into a mnemonic; without one, "&" is an ordinary letter.
    if (buddy() && text().contains(u'&')) {
        QStyleOption option;
        option.initFrom(this);
        flags |= Qt::TextShowMnemonic;
        if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this))
            flags |= Qt::TextHideMnemonic;
    }
    return flags;
}

QFont Label::PaintedFont() const
{
    return fit_.Font(font(), text(), contentsRect(), DrawingFlags(), this);
}

void Label::paintEvent(QPaintEvent* event)
{
    const QFont painted = PaintedFont();
    if (painted == font()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(painted);
    style()->drawItemText(&painter, contentsRect(), DrawingFlags(), palette(), isEnabled(), text(),
                          foregroundRole());
}

QFont PushButton::PaintedFont(const QStyleOptionButton& option) const
{
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    return fit_.Font(font(), text(), area, Qt::AlignCenter | Qt::TextShowMnemonic, this);
}

QFont PushButton::PaintedFont() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return PaintedFont(option);
}

void PushButton::paintEvent(QPaintEvent* event)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const QFont painted = PaintedFont(option);
    if (painted == font()) {
        QPushButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    painter.setFont(painted);
    option.fontMetrics = QFontMetrics(painted, this);
    painter.drawControl(QStyle::CE_PushButton, option);
}

void Canvas::SetBackdrop(const QPixmap& picture)
{
    backdrop_ = picture;
    update();
}

void Canvas::paintEvent(QPaintEvent*)
{
    if (backdrop_.isNull())
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, backdrop_);
}

QWidget* AddControl(QWidget* window, const ControlProperties& properties)
{
    const QString name = QString::fromLatin1(properties.name);
    QWidget* created = createControl(properties.kind);
    created->setObjectName(name);
    created->setParent(window);
    QWidget* control = Require(FindControl<QWidget>(window, properties.name), properties.name);
    applyCommon(control, properties);
    applyKind(control, properties);
    return control;
}

void SetBuddy(QWidget* area, const ControlProperties& label)
{
    if (!label.buddy)
        return;
    Require(FindControl<Label>(area, label.name), label.name)
        ->setBuddy(Require(FindControl<QWidget>(area, label.buddy), label.buddy));
}

void ApplyTabOrder(QWidget* window)
{
    QList<QWidget*> controls;
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (child->property(kTabIndexProperty).isValid() && child->focusPolicy() & Qt::TabFocus)
            controls.append(child);
    }
    std::stable_sort(controls.begin(), controls.end(), [](QWidget* a, QWidget* b) {
        return a->property(kTabIndexProperty).toInt() < b->property(kTabIndexProperty).toInt();
    });
    for (qsizetype i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(controls[i - 1], controls[i]);
}

} // namespace tk
