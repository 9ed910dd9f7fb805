#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>

// Acts on the next modal dialog once it is shown (e.g. reads it, then closes it), so a test that opens one
// never hangs. Any further modal dialog that nobody expected is closed and counted as unexpected.
class ModalGuard : public QObject
{
public:
    explicit ModalGuard(std::function<void(QDialog*)> onDialog) : onDialog_(std::move(onDialog))
    {
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(10);
    }
    int handled() const { return handled_; }
    int unexpected() const { return unexpected_; }

private:
    void poll()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog == last_)
            return;
        last_ = dialog;
        if (onDialog_) {
            auto act = std::exchange(onDialog_, nullptr);
            ++handled_;
            act(dialog);
        } else {
            ++unexpected_;
            dialog->close();
        }
    }

    std::function<void(QDialog*)> onDialog_;
    QTimer timer_;
    QPointer<QDialog> last_;
    int handled_ = 0;
    int unexpected_ = 0;
};
