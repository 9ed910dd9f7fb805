#pragma once

#include "CloseWindows.h"
#include "toolkit/ExecutablePath.h"
#include "toolkit/WindowLookup.h"
#include "windows/MainWindow.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// One test's world for the calculator window: the executable seems to live in a fresh temporary folder, so
// the window's settings file is Ratix.prefs there. On reset every calculator window still open is closed
// (its Close handler writes into that folder, never beside the real executable) and deleted, and the real
// executable path comes back.
class CalculatorFixture
{
public:
    CalculatorFixture() = default;
    ~CalculatorFixture() { reset(); }
    Q_DISABLE_COPY_MOVE(CalculatorFixture)

    void setUp()
    {
        reset();
        dir_.emplace();
        QVERIFY(dir_->isValid());
        tk::SetExecutableFilePathForTesting(dir_->filePath(QStringLiteral("Ratix")));
    }

    void reset()
    {
        closeProgramWindows();
        tk::SetExecutableFilePathForTesting(QString());
        dir_.reset();
    }

    QString prefsPath() const { return dir_->filePath(QStringLiteral("Ratix.prefs")); }

    void writePrefs(const QByteArray& text) const
    {
        QFile file(prefsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(text), text.size());
    }

    QByteArray prefs() const
    {
        QFile file(prefsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The calculator window as the program opens it, shown and active so that focus and keys behave as
    // for a user.
    static MainWindow* openActiveWindow()
    {
        MainWindow* window = tk::SharedInstance<MainWindow>();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            qWarning("the calculator window did not become active");
        return window;
    }

private:
    std::optional<QTemporaryDir> dir_;
};
