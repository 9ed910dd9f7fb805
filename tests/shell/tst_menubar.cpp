/*
 * Checks the shared MenuBar1 against a table: each item's kind, caption, shortcut, parent and
 * order, and that its 18 item names are all distinct. It also checks that the application and
 * every MainWindow get the same bar. FailingBar checks that when a build throws part-way through
 * tk::SharedMenuBar, the shared pointer stays null and the next call builds again. The quit test
 * runs the real event loop and triggers FileQuit from a queued call. QuitWatch takes the fixture's
 * saved preferences at the first request to quit, so the test can tell whether they were written
 * before that request. init and cleanup set up and reset the CalculatorFixture around every test.
 */
#include "AppTestMain.h"
#include "CalculatorFixture.h"

#include "shell/App.h"
#include "shell/MenuBar1.h"
#include "windows/MainWindow.h"

#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace {

// A bar whose build fails part-way, to see what a failed build leaves behind.
class FailingBar : public tk::MenuBar
{
public:
    // Counts Constructor calls over the whole run. failedBuildLeavesNoSharedBar expects 2: one
    // failed build and one successful one, then a cached return that adds nothing.
    static inline int builds = 0;
    // Picks the menu name for the second append; the test sets it before each tk::SharedMenuBar
    // call.
    static inline bool fail = true;
    // Appends FileMenu, then tries to put miCalculate under the menu that fail selects, so a
    // failing build has already added one item before it stops.
    void Constructor()
    {
        ++builds;
        auto* menu = NewItem(tk::MenuItemKind::Ordinary);
        menu->SetName(QStringLiteral("FileMenu"));
        AppendToBar(menu);
        // Held by unique_ptr so that if AppendTo throws, the item is deleted rather than left
        // unowned.
        std::unique_ptr<tk::MenuItem> item(NewItem(tk::MenuItemKind::Ordinary));
        item->SetName(QStringLiteral("miCalculate"));
        // The second append names a menu the bar lacks when failing.
        AppendTo(fail ? QStringLiteral("NoSuchMenu") : QStringLiteral("FileMenu"), item.get());
        // Released only after AppendTo returns; the successful build then counts both items as the
        // bar's children.
        item.release();
    }
};

// Calls back the first time the application is asked to quit: on its Quit event (what QCoreApplication::quit
// sends) or, for a loop ended without one, when it is about to leave the loop.
class QuitWatch : public QObject
{
public:
    // Two paths lead to seen(): an application-wide event filter for the Quit event, and
    // aboutToQuit for a loop ended without one.
    explicit QuitWatch(std::function<void()> onQuit) : onQuit_(std::move(onQuit))
    {
        qApp->installEventFilter(this);
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { seen(); });
    }

protected:
    // Returns false so the Quit event still reaches the application and the loop still ends; the
    // filter only observes.
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (receiver == qApp && event->type() == QEvent::Quit)
            seen();
        return false;
    }

private:
    void seen()
    {
        // std::exchange clears onQuit_ before the call, so the callback runs once even when both
        // the Quit event and aboutToQuit arrive.
        if (auto call = std::exchange(onQuit_, nullptr))
            call();
    }
    std::function<void()> onQuit_;
};

} // namespace

class tst_MenuBar : public QObject
{
    Q_OBJECT

private slots:
    void init() { fixture.setUp(); }
    void cleanup() { fixture.reset(); }

    void tree_data();
    void tree();
    void orderAndUniqueness();
    void sharedByApplicationAndEveryWindow();
    void failedBuildLeavesNoSharedBar();
    void quitItemClosesTheWindowFirst();

private:
    CalculatorFixture fixture;
};

// One row per item, tagged by the objectName that tree() looks up. A shortcut of "" means a
// setting with empty text; "none" means no setting at all.
void tst_MenuBar::tree_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shortcut");  // "none" for no shortcut setting at all
    QTest::addColumn<QKeySequence>("keys"); // what the user presses for it

    const auto row = [](const char* name, const char* parent, const char* kind, const char* caption,
                        const char* shortcut, const QKeySequence& keys = {}) {
        QTest::newRow(name) << QString::fromLatin1(parent) << QString::fromLatin1(kind)
                            << QString::fromLatin1(caption) << QString::fromLatin1(shortcut) << keys;
    };
    row("FileMenu", "", "ordinary", "&File", "");
    row("FileQuit", "FileMenu", "quit", "E&xit", "");
    row("FileAbout", "FileMenu", "about", "About", "");
    row("miCalculate", "FileMenu", "ordinary", "Calculate", "");
    row("miClear", "FileMenu", "ordinary", "Clear", "");
    row("UntitledSeparator", "FileMenu", "separator", "-", "none");
    row("miLaunch", "FileMenu", "ordinary", "Launch Calculator app", "Ctrl+L", Qt::CTRL | Qt::Key_L);
    row("EditMenu", "", "ordinary", "&Edit", "");
    row("EditUndo", "EditMenu", "ordinary", "&Undo", "Ctrl+Z", Qt::CTRL | Qt::Key_Z);
    row("UntitledMenu1", "EditMenu", "separator", "-", "none");
    row("EditCut", "EditMenu", "ordinary", "Cu&t", "Ctrl+X", Qt::CTRL | Qt::Key_X);
    row("EditCopy", "EditMenu", "ordinary", "&Copy", "Ctrl+C", Qt::CTRL | Qt::Key_C);
    row("EditPaste", "EditMenu", "ordinary", "&Paste", "Ctrl+V", Qt::CTRL | Qt::Key_V);
    row("EditClear", "EditMenu", "ordinary", "&Delete", "");
    row("UntitledMenu0", "EditMenu", "separator", "-", "none");
    row("EditSelectAll", "EditMenu", "ordinary", "Select &All", "Ctrl+A", Qt::CTRL | Qt::Key_A);
    row("miHelp", "", "ordinary", "Help", "");
    row("miManual", "miHelp", "ordinary", "User manual", "");
}

void tst_MenuBar::tree()
{
    QFETCH(QString, parent);
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(QString, shortcut);
    QFETCH(QKeySequence, keys);

    MenuBar1* bar = MenuBar1::SharedInstance();
    tk::MenuItem* item = bar->FindItem(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(item);

    // The casts are tried in order, so FileQuit reports "quit" and FileAbout "about" before
    // isSeparator is consulted.
    const QString actualKind = qobject_cast<tk::QuitMenuItem*>(item)    ? QStringLiteral("quit")
                               : qobject_cast<tk::AboutMenuItem*>(item) ? QStringLiteral("about")
                               : item->isSeparator()                    ? QStringLiteral("separator")
                                                                        : QStringLiteral("ordinary");
    QCOMPARE(actualKind, kind);
    QCOMPARE(item->Caption(), caption);
    if (shortcut == u"none") {
        QVERIFY(!item->HasShortcutSetting());
    } else {
        QVERIFY(item->HasShortcutSetting());
        QCOMPARE(item->ShortcutText(), shortcut);
    }
    // The key sequence is checked too, so "Ctrl+L" must really bind Qt::CTRL | Qt::Key_L. Rows
    // without keys expect an empty sequence.
    QCOMPARE(item->shortcut(), keys);
    QVERIFY(item->isVisible());
    QVERIFY(item->AutoEnable());

    // An empty parent column means the item must sit directly on the bar.
    if (parent.isEmpty()) {
        QVERIFY(bar->TopLevelItems().contains(item));
    } else {
        tk::MenuItem* menu = bar->FindItem(parent);
        QVERIFY(menu);
        QVERIFY(bar->Children(menu).contains(item));
    }
}

void tst_MenuBar::orderAndUniqueness()
{
    MenuBar1* bar = MenuBar1::SharedInstance();
    const auto names = [](const QList<tk::MenuItem*>& items) {
        QStringList list;
        for (const tk::MenuItem* item : items)
            list << item->objectName();
        return list;
    };
    // Order must match the order in which the items were appended, not just the set of names.
    QCOMPARE(names(bar->TopLevelItems()),
             QStringList({QStringLiteral("FileMenu"), QStringLiteral("EditMenu"), QStringLiteral("miHelp")}));
    QCOMPARE(
        names(bar->Children(bar->FindItem(QStringLiteral("FileMenu")))),
        QString::fromLatin1("FileQuit FileAbout miCalculate miClear UntitledSeparator miLaunch").split(u' '));
    QCOMPARE(names(bar->Children(bar->FindItem(QStringLiteral("EditMenu")))),
             QString::fromLatin1("EditUndo UntitledMenu1 EditCut EditCopy EditPaste EditClear UntitledMenu0 "
                                 "EditSelectAll")
                 .split(u' '));

    const QList<tk::MenuItem*> all = bar->findChildren<tk::MenuItem*>();
    // 18 = 3 top-level menus + 6 File items + 8 Edit items + 1 Help item, the same count as the
    // rows of tree_data.
    QCOMPARE(all.size(), 18);
    std::set<QString> unique;
    for (const tk::MenuItem* item : all)
        unique.insert(item->objectName());
    // The set drops duplicate names, so a size of 18 proves no two items share a name.
    QCOMPARE(unique.size(), std::size_t(18));
}

void tst_MenuBar::sharedByApplicationAndEveryWindow()
{
    MenuBar1* bar = MenuBar1::SharedInstance();
    QCOMPARE(MenuBar1::SharedInstance(), bar);
    QCOMPARE(AppInstance()->DefaultMenuBar(), bar);

    MainWindow* first = tk::SharedInstance<MainWindow>();
    QCOMPARE(first->AttachedMenuBar(), bar);
    // Closing the windows first makes the next SharedInstance call yield a window that is attached
    // afresh.
    closeProgramWindows();

    MainWindow* second = tk::SharedInstance<MainWindow>();
    QCOMPARE(second->AttachedMenuBar(), bar);
    // Still 18 after a second window attaches, so attaching neither rebuilds nor duplicates the
    // items.
    QCOMPARE(bar->findChildren<tk::MenuItem*>().size(), 18);
}

void tst_MenuBar::failedBuildLeavesNoSharedBar()
{
    QPointer<FailingBar> shared;
    FailingBar::fail = true;
    // The failing build must throw NilObjectError and must not leave the half-built bar in shared.
    QVERIFY_THROWS_EXCEPTION(tk::NilObjectError, tk::SharedMenuBar(shared));
    QVERIFY(shared.isNull());

    FailingBar::fail = false;
    FailingBar* bar = tk::SharedMenuBar(shared);
    QCOMPARE(shared.data(), bar);
    QCOMPARE(bar->findChildren<tk::MenuItem*>().size(), 2);
    // A third call returns the cached bar without building; builds stays at 2.
    QCOMPARE(tk::SharedMenuBar(shared), bar);
    QCOMPARE(FailingBar::builds, 2);
    // The test deletes the bar it had built so it does not outlive the test.
    delete bar;
}

// Quit as the user chooses it, from the running event loop. Qt's own quit would close the window too, but
// only after the application was asked to quit; the settings must be saved before that.
void tst_MenuBar::quitItemClosesTheWindowFirst()
{
    MainWindow* window = tk::SharedInstance<MainWindow>();
    // The value 3 is what the later checks look for as What=3 in the saved preferences.
    window->edRatix()->setText(QStringLiteral("3"));
    // Lets the test see whether the window was destroyed, without touching a dangling pointer.
    QPointer<MainWindow> guard(window);

    std::optional<QByteArray> savedWhenAskedToQuit;
    QuitWatch watch([&] { savedWhenAskedToQuit = fixture.prefs(); });
    // A zero-delay shot fires inside exec, so the item is triggered from the running loop, as a
    // user's click would be.
    QTimer::singleShot(0, window,
                       [] { MenuBar1::SharedInstance()->FindItem(QStringLiteral("FileQuit"))->trigger(); });
    // Ends a loop that nothing else would end, so a broken quit fails instead of hanging.
    QTimer bound;
    bound.setSingleShot(true);
    // If quitting fails, exit(2) ends the loop and QCOMPARE(status, 0) fails instead of the test
    // hanging.
    QObject::connect(&bound, &QTimer::timeout, qApp, [] { QCoreApplication::exit(2); });
    bound.start(std::chrono::seconds(20));

    const int status = QApplication::exec();

    QCOMPARE(status, 0);
    QVERIFY(!tk::IsLive(guard));
    QVERIFY(savedWhenAskedToQuit.has_value());
    QVERIFY2(savedWhenAskedToQuit->contains("What=3"),
             "the application was asked to quit before the window's Close handler saved the settings");
    // The settings must still hold the value after the loop has ended.
    QVERIFY(fixture.prefs().contains("What=3"));
}

FRACTILO_APP_TEST_MAIN(tst_MenuBar)
#include "tst_menubar.moc"
