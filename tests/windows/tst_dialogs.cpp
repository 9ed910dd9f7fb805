#include "AppTestMain.h"
#include "CalculatorFixture.h"
#include "ModalGuard.h"
#include "StderrCapture.h"
#include "UrlRecorder.h"
#include "shell/App.h"
#include "toolkit/Platform.h"
#include "windows/AboutWindow.h"
#include "windows/MainWindow.h"
#include "windows/NotifyWindow.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QUrl>

#include <cstdio>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

enum class Dialog
{
    Notification,
    About
};

// What a test read from a dialog while it was shown modally.
struct Seen
{
    int shown = 0;
    QString title;
    QSize size;
    QSize minimumSize;
    QSize maximumSize;
    Qt::WindowFlags flags;
    QRect frame;
    QString message;
    QPixmap picture;
};

tk::Canvas* pictureAreaOf(QDialog* dialog)
{
    if (auto* notification = qobject_cast<NotifyWindow*>(dialog))
        return notification->Canvas1();
    if (auto* about = qobject_cast<AboutWindow*>(dialog))
        return about->Canvas1();
    return nullptr;
}

tk::PushButton* okButtonOf(QDialog* dialog)
{
    if (auto* notification = qobject_cast<NotifyWindow*>(dialog))
        return notification->btnOk();
    if (auto* about = qobject_cast<AboutWindow*>(dialog))
        return about->btnOK();
    return nullptr;
}

const QString kMessage = u"Message for the test"_s;

// Shows the dialog modally the way the program does, reads it (and runs `act` on it) while it is shown, then
// closes it if it is still open.
Seen showModally(Dialog which, const std::function<void(QDialog*)>& act = {},
                 const QString& message = kMessage)
{
    Seen seen;
    ModalGuard guard([&](QDialog* dialog) {
        const auto closeAfter = qScopeGuard([dialog] {
            if (dialog->isVisible())
                dialog->close();
        });
        seen.title = dialog->windowTitle();
        seen.size = dialog->size();
        seen.minimumSize = dialog->minimumSize();
        seen.maximumSize = dialog->maximumSize();
        seen.flags = dialog->windowFlags();
        seen.frame = dialog->frameGeometry();
        if (auto* notification = qobject_cast<NotifyWindow*>(dialog); notification && notification->stMsg())
            seen.message = notification->stMsg()->text();
        if (tk::Canvas* area = pictureAreaOf(dialog))
            seen.picture = area->Backdrop();
        if (act)
            act(dialog);
    });
    if (which == Dialog::Notification)
        ShowNotification(message);
    else
        tk::SharedInstance<AboutWindow>()->ShowModal();
    seen.shown = guard.handled() + guard.unexpected();
    return seen;
}

} // namespace

Q_DECLARE_METATYPE(Dialog)

// The notification and About windows: their frames, texts, keys, pictures, links and placement.
class tst_Dialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowFrame_data();
    void windowFrame();
    void keys_data();
    void keys();
    void placement_data();
    void placement();
    void notificationShowsMessageUnchanged_data();
    void notificationShowsMessageUnchanged();
    void aboutShowsProductTexts();
    void aboutVersionComesFromApplication();
    void versionLine_data();
    void versionLine();
    void pictureIsKeptOnceItLoads_data();
    void pictureIsKeptOnceItLoads();
    void noPictureWhereTheExecutableIsUnknown();
    void linkHandsAddressToOpener_data();
    void linkHandsAddressToOpener();
    void linkOpenerFailureIsReported_data();
    void linkOpenerFailureIsReported();

private:
    // Pictures and settings are looked for beside the executable: here, a folder of each test's own.
    CalculatorFixture fixture_;
    UrlRecorder recorder_;
};

void tst_Dialogs::init()
{
    fixture_.setUp();
    recorder_.opened.clear();
    routeUrlsTo(&recorder_, "open");
}

void tst_Dialogs::cleanup()
{
    unrouteUrls();
    fixture_.reset();
}

void tst_Dialogs::windowFrame_data()
{
    QTest::addColumn<Dialog>("which");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("closeBox");

    QTest::newRow("notification") << Dialog::Notification << u"Fractilo"_s << QSize(387, 146) << false;
    QTest::newRow("About") << Dialog::About << u"About"_s << QSize(356, 201) << true;
}

void tst_Dialogs::windowFrame()
{
    QFETCH(Dialog, which);
    QFETCH(QString, title);
    QFETCH(QSize, size);
    QFETCH(bool, closeBox);

    const Seen seen = showModally(which);
    QCOMPARE(seen.shown, 1);
    QCOMPARE(seen.title, title);
    QCOMPARE(seen.size, size);
    // Not resizable.
    QCOMPARE(seen.minimumSize, size);
    QCOMPARE(seen.maximumSize, size);
    // Only the boxes asked for: without the customise hint the system would add its own.
    QVERIFY(seen.flags.testFlag(Qt::CustomizeWindowHint));
    QCOMPARE(seen.flags.testFlag(Qt::WindowCloseButtonHint), closeBox);
    QVERIFY(!seen.flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!seen.flags.testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!seen.flags.testFlag(Qt::WindowFullscreenButtonHint));
}

void tst_Dialogs::keys_data()
{
    QTest::addColumn<Dialog>("which");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<bool>("pressesOk");

    // The notification's OK is its default button and not its cancel button; the About window's is neither.
    QTest::newRow("notification, Return") << Dialog::Notification << Qt::Key_Return << true;
    QTest::newRow("notification, Enter") << Dialog::Notification << Qt::Key_Enter << true;
    QTest::newRow("notification, Escape") << Dialog::Notification << Qt::Key_Escape << false;
    QTest::newRow("About, Return") << Dialog::About << Qt::Key_Return << false;
    QTest::newRow("About, Escape") << Dialog::About << Qt::Key_Escape << false;
}

void tst_Dialogs::keys()
{
    QFETCH(Dialog, which);
    QFETCH(Qt::Key, key);
    QFETCH(bool, pressesOk);

    int okPresses = -1;
    bool openAfterKey = false;
    const Seen seen = showModally(which, [&](QDialog* dialog) {
        tk::PushButton* ok = okButtonOf(dialog);
        if (!ok)
            return;
        QSignalSpy pressed(ok, &QPushButton::clicked);
        // As typed: to the focused control, from where an unused key goes on to the window.
        QWidget* focused = dialog->focusWidget();
        QTest::keyClick(focused ? focused : dialog, key);
        QCoreApplication::processEvents();
        okPresses = int(pressed.count());
        openAfterKey = dialog->isVisible();
    });
    QCOMPARE(seen.shown, 1);
    QCOMPARE(okPresses, pressesOk ? 1 : 0);
    QCOMPARE(openAfterKey, !pressesOk);
}

void tst_Dialogs::placement_data()
{
    QTest::addColumn<Dialog>("which");
    QTest::addColumn<QRect>("frame");

    // Worked out for the offscreen platform: an 800 x 800 screen and frames 2 pixels wider than the window
    // on each side. The notification's 391 x 150 frame is centred on the screen: (800 - 391) / 2 = 204.5, cut
    // to 204, and (800 - 150) / 2 = 325. The About window's 360 x 205 frame is centred on the calculator's
    // 377 x 172 frame at (30, 40): 30 + 17 / 2 = 38 and 40 - 33 / 2 = 24, both cut toward zero.
    QTest::newRow("notification: main screen") << Dialog::Notification << QRect(204, 325, 391, 150);
    QTest::newRow("About: over the calculator") << Dialog::About << QRect(38, 24, 360, 205);
}

void tst_Dialogs::placement()
{
    QFETCH(Dialog, which);
    QFETCH(QRect, frame);

    // The calculator window active and away from the screen's centre, so that the two placements differ.
    MainWindow* calculator = tk::SharedInstance<MainWindow>();
    calculator->move(30, 40);
    calculator->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(calculator));
    // What the rows were worked out for.
    QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 800));
    QCOMPARE(calculator->frameGeometry(), QRect(30, 40, 377, 172));

    const Seen seen = showModally(which);
    QCOMPARE(seen.shown, 1);
    QCOMPARE(seen.frame, frame);
}

void tst_Dialogs::notificationShowsMessageUnchanged_data()
{
    QTest::addColumn<QString>("message");

    QTest::newRow("one line") << u"The application Calculator.app does not exist in the folder /opt"_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks around") << u"  spaced  "_s;
    QTest::newRow("line breaks") << u"first\nsecond\r\nthird"_s;
    QTest::newRow("longer than fits") << QString(2000, u'w');
}

void tst_Dialogs::notificationShowsMessageUnchanged()
{
    QFETCH(QString, message);

    const Seen seen = showModally(Dialog::Notification, {}, message);
    QCOMPARE(seen.shown, 1);
    QCOMPARE(seen.message, message);
    QCOMPARE(seen.title, u"Fractilo"_s);
}

void tst_Dialogs::aboutShowsProductTexts()
{
    AboutWindow* about = tk::SharedInstance<AboutWindow>();
    QVERIFY(about->stProgramName() && about->stVersion() && about->stCopyright() && about->stEmail() &&
            about->stURL() && about->btnOK());

    QCOMPARE(about->stProgramName()->text(), u"Fractilo"_s);
    QCOMPARE(about->stProgramName()->font().pixelSize(), 16);
    QVERIFY(about->stProgramName()->font().bold());
    // The start-up sequence made version 1.1.
    QCOMPARE(about->stVersion()->text(), u"Version 1.01"_s);
    QVERIFY(about->stCopyright()->text().startsWith(u"Copyright"_s));
    QCOMPARE(about->btnOK()->text(), u"OK"_s);

    struct Link
    {
        tk::Label* label;
        QString text;
        QString tooltip;
    };
    const Link links[] = {
        {about->stEmail(), u"support@fractilo.example"_s,
         u"Open default email application to compose an email"_s},
        {about->stURL(), u"fractilo.example"_s,
         u"Open default web browser and go to applications' website"_s},
    };
    for (const Link& link : links) {
        QCOMPARE(link.label->text(), link.text);
        QCOMPARE(link.label->toolTip(), link.tooltip);
        QVERIFY(link.label->font().underline());
        QCOMPARE(link.label->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    }
}

void tst_Dialogs::aboutVersionComesFromApplication()
{
    App* app = AppInstance();
    const tk::VersionData started = app->Version();
    const auto restore = qScopeGuard([&] { app->SetVersionData(started); });
    tk::VersionData changed = started;
    changed.major = 12;
    changed.minor = 1;
    app->SetVersionData(changed);

    QCOMPARE(tk::SharedInstance<AboutWindow>()->stVersion()->text(), u"Version 12.01"_s);
}

void tst_Dialogs::versionLine_data()
{
    QTest::addColumn<qint64>("major");
    QTest::addColumn<qint64>("minor");
    QTest::addColumn<QString>("line");

    QTest::newRow("1.1") << qint64(1) << qint64(1) << u"Version 1.01"_s;
    QTest::newRow("1.0") << qint64(1) << qint64(0) << u"Version 1.00"_s;
    QTest::newRow("1.10") << qint64(1) << qint64(10) << u"Version 1.10"_s;
    QTest::newRow("12.1") << qint64(12) << qint64(1) << u"Version 12.01"_s;
    QTest::newRow("2.123") << qint64(2) << qint64(123) << u"Version 2.123"_s;
}

void tst_Dialogs::versionLine()
{
    QFETCH(qint64, major);
    QFETCH(qint64, minor);
    QFETCH(QString, line);

    QCOMPARE(VersionLine(major, minor), line);
}

void tst_Dialogs::pictureIsKeptOnceItLoads_data()
{
    QTest::addColumn<Dialog>("which");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("notification") << Dialog::Notification << u"002.png"_s;
    QTest::newRow("About") << Dialog::About << u"Icon-48.png"_s;
}

// Each getter caches for the whole process, so one test walks through missing, present and gone again.
void tst_Dialogs::pictureIsKeptOnceItLoads()
{
    QFETCH(Dialog, which);
    QFETCH(QString, fileName);
    const QString delivered = QStringLiteral(PICTURES_DIR) + u'/' + fileName;
    const QString beside = fixture_.filePath(fileName);
    const auto removeCopy = qScopeGuard([&] { QFile::remove(beside); });
    QVERIFY2(!QFile::exists(beside), "no earlier test may put the pictures beside the executable");

    const Seen missing = showModally(which);
    QCOMPARE(missing.shown, 1);
    QVERIFY2(missing.picture.isNull(), "a missing file gives an empty picture area");
    if (which == Dialog::Notification)
        QCOMPARE(missing.message, kMessage);

    QVERIFY(QFile::copy(delivered, beside));
    const Seen loaded = showModally(which);
    QVERIFY2(!loaded.picture.isNull(), "the file that was missing is tried again");
    QCOMPARE(loaded.picture.size(), QSize(48, 48)); // both delivered pictures are 48 x 48

    QVERIFY(QFile::remove(beside));
    const Seen again = showModally(which);
    QVERIFY2(!again.picture.isNull(), "a loaded picture is not read again");
    QCOMPARE(again.picture.cacheKey(), loaded.picture.cacheKey());
}

// Qt cannot always tell where the executable is ("" then). The pictures are then not looked for at all:
// taken as it stands, the empty path would name the working folder.
void tst_Dialogs::noPictureWhereTheExecutableIsUnknown()
{
    const QString workingFolder = QDir::currentPath();
    const auto restore = qScopeGuard([&] {
        QDir::setCurrent(workingFolder);
        tk::SetExecutableFilePathForTesting(fixture_.filePath(u"Ratix"_s));
    });
    QVERIFY(QFile::copy(QStringLiteral(PICTURES_DIR "/002.png"), fixture_.filePath(u"002.png"_s)));
    QVERIFY(QDir::setCurrent(fixture_.filePath({})));
    QCOMPARE(tk::LoadPicture(u"002.png"_s).size(), QSize(48, 48)); // beside a known executable

    tk::SetExecutableFilePathUnknownForTesting();
    QVERIFY(tk::LoadPicture(u"002.png"_s).isNull());
}

void tst_Dialogs::linkHandsAddressToOpener_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("relabel");
    QTest::addColumn<QUrl>("expected");

    QTest::newRow("e-mail") << u"stEmail"_s << QString() << QUrl(u"mailto:support@fractilo.example"_s);
    // The e-mail link sends to what its label shows; the web link always to the one site.
    QTest::newRow("e-mail, relabelled")
        << u"stEmail"_s << u"help@other.example"_s << QUrl(u"mailto:help@other.example"_s);
    QTest::newRow("web") << u"stURL"_s << QString() << QUrl(u"http://fractilo.example"_s);
    QTest::newRow("web, relabelled") << u"stURL"_s << u"other.example"_s
                                     << QUrl(u"http://fractilo.example"_s);
}

void tst_Dialogs::linkHandsAddressToOpener()
{
    QFETCH(QString, link);
    QFETCH(QString, relabel);
    QFETCH(QUrl, expected);

    AboutWindow* about = tk::SharedInstance<AboutWindow>();
    about->show();
    QVERIFY(QTest::qWaitForWindowExposed(about));
    auto* label = about->findChild<tk::Label*>(link);
    QVERIFY(label);
    if (!relabel.isEmpty())
        label->setText(relabel);

    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(recorder_.opened, QList<QUrl>{expected});
    // The opener got the bare host name: no path, and only the scheme its own reading adds.
    if (expected.scheme() != u"mailto")
        QCOMPARE(recorder_.opened.front().path(), QString());
}

void tst_Dialogs::linkOpenerFailureIsReported_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("address");

    QTest::newRow("e-mail") << u"stEmail"_s << u"mailto:support@fractilo.example"_s;
    QTest::newRow("web") << u"stURL"_s << u"fractilo.example"_s;
}

// The link handlers do not swallow an opener failure: it ends in the toolkit's report, and the program goes
// on.
void tst_Dialogs::linkOpenerFailureIsReported()
{
#ifndef Q_OS_UNIX
    QSKIP("stderr is captured through POSIX descriptors");
#else
    QFETCH(QString, link);
    QFETCH(QString, address);

    AboutWindow* about = tk::SharedInstance<AboutWindow>();
    about->show();
    QVERIFY(QTest::qWaitForWindowExposed(about));
    auto* label = about->findChild<tk::Label*>(link);
    QVERIFY(label);

    // A handler without the slot it names: the opener reports failure.
    routeUrlsTo(&recorder_, "missingSlot");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"No such method .*missingSlot"_s));
    QString report;
    {
        StderrCapture capture;
        QTest::mouseClick(label, Qt::LeftButton);
        report = QString::fromLocal8Bit(capture.text());
    }
    QVERIFY2(report.contains(address), qPrintable(u"stderr: "_s + report));

    routeUrlsTo(&recorder_, "open");
    QVERIFY(about->isVisible());
    QTest::mouseClick(label, Qt::LeftButton);
    QCOMPARE(recorder_.opened.size(), 1);
#endif
}

FRACTILO_APP_TEST_MAIN(tst_Dialogs)
#include "tst_dialogs.moc"
