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

// One test's world for the program's windows: the executable seems to live in a fresh temporary folder, so
// the settings file Ratix.prefs and the pictures are looked for there. On reset every window of the program
// still open is closed (a Close handler writes into that folder, never beside the real executable, and no
// later test reads what it wrote) and deleted, and the real executable path comes back.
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
        tk::SetExecutableFilePathForTesting(filePath(QStringLiteral("Ratix")));
    }

    void reset()
    {
        closeProgramWindows();
        tk::SetExecutableFilePathForTesting(QString());
        dir_.reset();
    }

    // A file beside the executable.
    QString filePath(const QString& name) const { return dir_->filePath(name); }
    QString prefsPath() const { return filePath(QStringLiteral("Ratix.prefs")); }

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
