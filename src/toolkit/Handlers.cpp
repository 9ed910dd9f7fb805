/*
 * Attaches program handlers to controls in two ways. Key and mouse presses go through an event
 * filter object made a child of the control. Text changes and clicks use Qt connections whose
 * receiver is the context, so they end when either object is destroyed. An enable-menu-items
 * handler is kept as a named child of its field, where RaiseEnableMenuItems looks it up. Every
 * handler call runs inside CallGuarded.
 */
#include "Handlers.h"

#include "LastResort.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

namespace tk {

namespace {

const char* const kEnableMenuItemsName = "tkEnableMenuItems";

// An event filter that lives as a child of the control and hands one kind of event to a handler.
class EventHook : public QObject
{
public:
    using Hook = std::function<bool(QEvent*)>;
    EventHook(QObject* control, QObject* context, Hook hook)
        : QObject(control), context_(context), hook_(std::move(hook))
    {
        // The hook is the control's child, so it and its filter are deleted with the control.
        control->installEventFilter(this);
    }

protected:
    // Once the context is destroyed, the QPointer reads null and events pass untouched. A true
    // answer from the handler swallows the event before the control sees it.
    bool eventFilter(QObject*, QEvent* event) override { return context_ && hook_(event); }

private:
    QPointer<QObject> context_;
    Hook hook_;
};

// Holds a field's enable-menu-items handler, found again by name when a menu is about to show.
class EnableMenuItemsHook : public QObject
{
public:
    EnableMenuItemsHook(QLineEdit* field, QObject* context, std::function<void(QLineEdit*)> handler)
        : QObject(field), field_(field), context_(context), handler_(std::move(handler))
    {
        setObjectName(QString::fromLatin1(kEnableMenuItemsName));
    }
    void Raise()
    {
        if (context_ && field_)
            CallGuarded("an enable-menu-items handler", [&] { handler_(field_); });
    }

private:
    // A raw pointer is enough here: the hook is the field's child and is destroyed together with
    // it.
    QLineEdit* field_;
    QPointer<QObject> context_;
    std::function<void(QLineEdit*)> handler_;
};

QString keyText(const QKeyEvent* event)
{
    // Both Return and Enter map to "\r", so handlers compare against one value. Other keys pass
    // event->text(), which may be empty for keys that type nothing.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return QStringLiteral("\r");
    return event->text();
}

} // namespace

void OnKeyDown(QLineEdit* field, QObject* context, KeyDownHandler handler)
{
    new EventHook(field, context, [field, handler = std::move(handler)](QEvent* event) {
        if (event->type() != QEvent::KeyPress)
            return false;
        const QString key = keyText(static_cast<QKeyEvent*>(event));
        // The fallback is false, so if the handler throws, the key still reaches the field.
        return CallGuarded("a key handler", false, [&] { return handler(field, key); });
    });
}

void OnTextChange(QLineEdit* field, QObject* context, std::function<void(QLineEdit*)> handler)
{
    // With the context as receiver, the connection is dropped when the window goes away.
    QObject::connect(field, &QLineEdit::textChanged, context, [field, handler = std::move(handler)] {
        CallGuarded("a text-change handler", [&] { handler(field); });
    });
}

void OnEnableMenuItems(QLineEdit* field, QObject* context, std::function<void(QLineEdit*)> handler)
{
    new EnableMenuItemsHook(field, context, std::move(handler));
}

void RaiseEnableMenuItems(QWidget* widget)
{
    if (!widget)
        return;
    const auto name = QString::fromLatin1(kEnableMenuItemsName);
    // Only the widget's direct children are searched. The dynamic_cast yields null for an
    // unrelated object that happens to bear the same name.
    if (auto* hook =
            dynamic_cast<EnableMenuItemsHook*>(widget->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)))
        hook->Raise();
}

void OnMouseDown(QLabel* label, QObject* context, MouseDownHandler handler)
{
    new EventHook(label, context, [label, handler = std::move(handler)](QEvent* event) {
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        // The position is relative to the label and rounded to whole pixels.
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        return CallGuarded("a mouse-press handler", false, [&] { return handler(label, at.x(), at.y()); });
    });
}

void OnAction(QPushButton* button, QObject* context, std::function<void(QPushButton*)> handler)
{
    QObject::connect(button, &QPushButton::clicked, context, [button, handler = std::move(handler)] {
        CallGuarded("a button handler", [&] { handler(button); });
    });
}

} // namespace tk
