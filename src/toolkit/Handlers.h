#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLineEdit;
class QLabel;
class QPushButton;

// Attaching the program's handlers to a control's notifications. Each handler is bound to a context object
// (the window), runs guarded (an exception is reported, never passed into Qt) and, where it answers, tells
// whether it consumed the event.
namespace tk {

// Key typed into a text field. Return and Enter arrive as "\r".
using KeyDownHandler = std::function<bool(QLineEdit* sender, const QString& key)>;
// Mouse pressed on a label, at the press position within it.
using MouseDownHandler = std::function<bool(QLabel* sender, qint64 x, qint64 y)>;

void OnKeyDown(QLineEdit* field, QObject* context, KeyDownHandler handler);
// Raised for every change of the text, also for changes the program makes.
void OnTextChange(QLineEdit* field, QObject* context, std::function<void(QLineEdit*)> handler);
// Raised on the focused field when a menu of its window is about to show.
void OnEnableMenuItems(QLineEdit* field, QObject* context, std::function<void(QLineEdit*)> handler);
void OnMouseDown(QLabel* label, QObject* context, MouseDownHandler handler);
void OnAction(QPushButton* button, QObject* context, std::function<void(QPushButton*)> handler);

// Runs the enable-menu-items handler attached to this widget, if it has one.
void RaiseEnableMenuItems(QWidget* widget);

} // namespace tk
