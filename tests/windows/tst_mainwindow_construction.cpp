/*
 * Checks how the calculator window is built and opened: each design-time control's position, text,
 * colours and font, the window's size and menu bar, the tab order, the order of the construction
 * steps, and how the shared-instance lookup behaves before, during and after a close.
 * LoggingWindow overrides each construction step to record it and samples the window's state at
 * the start of Open, before the base Open changes it. Tests that need that subclass build it with
 * tk::ConstructWindow; the rest use tk::SharedInstance<MainWindow>. The fixture's settings file
 * carries state from a closed window to a new one.
 */
#include "AppTestMain.h"
#include "CalculatorFixture.h"

#include "windows/MainWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Listed in creation order: designTimeWindow compares the content area's children against this
// order, and LoggingWindow uses it to see which controls exist when Open starts.
const QStringList kControlNames = {u"StaticText1"_s, u"edRatix"_s, u"edValue"_s,  u"stPlus"_s,
                                   u"stMinus"_s,     u"btnCalc"_s, u"btnClear"_s, u"stAmount"_s,
                                   u"StaticText2"_s, u"stClick"_s};

// A calculator window that notes its construction steps and what Open finds when it begins.
class LoggingWindow : public MainWindow
{
public:
    // Each override appends its step before calling the base, so the list holds the order in which
    // the steps were entered.
    QStringList steps;
    QStringList controlsAtOpen;
    QString titleAtOpen;
    // Each default here is the opposite of what constructionStepsInOrder expects, so that test
    // fails if Event_Open never overwrote the value.
    bool menuBarAtOpen = false;
    bool visibleAtOpen = true;
    bool firstTimeShowAtOpen = false;
    bool calcEnabledAtOpen = false;
    bool clearEnabledAtOpen = true;
    // Run at the start of Event_Close, before the base class handles the close, so a test can act
    // while the window is still closing.
    std::function<void()> onClose;

    void Layout() override
    {
        steps << u"Layout"_s;
        MainWindow::Layout();
    }
    void CreateControls() override
    {
        steps << u"CreateControls"_s;
        MainWindow::CreateControls();
    }
    void AddMenuHandlers(QObject* owner) override
    {
        steps << u"AddMenuHandlers"_s;
        MainWindow::AddMenuHandlers(owner);
    }
    void Event_Open() override
    {
        steps << u"Open"_s;
        // These samples are taken before MainWindow::Event_Open runs, so they show what
        // construction left and not what Open sets.
        for (const QString& name : kControlNames) {
            if (findChild<QWidget*>(name))
                controlsAtOpen << name;
        }
        titleAtOpen = windowTitle();
        menuBarAtOpen = AttachedMenuBar() != nullptr;
        visibleAtOpen = isVisible();
        firstTimeShowAtOpen = FirstTimeShow;
        calcEnabledAtOpen = btnCalc()->isEnabled();
        clearEnabledAtOpen = btnClear()->isEnabled();
        MainWindow::Event_Open();
    }
    void Event_Close() override
    {
        if (onClose)
            onClose();
        MainWindow::Event_Close();
    }
};

// Counts the top-level widgets that are MainWindow instances and that tk::IsLive accepts, so a
// window that still exists but is no longer live is not counted.
int liveCalculatorWindows()
{
    int count = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        count += tk::IsLive(window) && qobject_cast<MainWindow*>(window) ? 1 : 0;
    return count;
}

} // namespace

class tst_MainWindowConstruction : public QObject
{
    Q_OBJECT

private slots:
    void init() { fixture.setUp(); }
    void cleanup() { fixture.reset(); }

    void designTimeControls_data();
    void designTimeControls();
    void designTimeWindow();
    void tabOrderAndNoDefaultButton();
    void constructionStepsInOrder();
    void openRestoresOnceButSetsTheTitleEachTime();
    void sharedInstanceWhileOpen();
    void sharedInstanceFromTheCloseHandler();
    void sharedInstanceAfterClose();

private:
    CalculatorFixture fixture;
};

// With no settings file Open sets the title, centres the window and sets both fields to the empty text, which
// disables Calculate as well as Clear: otherwise the controls keep the state that construction gave them.
void tst_MainWindowConstruction::designTimeControls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("horizontalAlignment");
    QTest::addColumn<QColor>("textColour");
    QTest::addColumn<int>("fontPixelSize"); // -1: the application's default, given in points

    const QColor black(0, 0, 0);
    const QColor darkBlue(0, 64, 128);
    // The design's green (0, 128, 0) falls just short of readable on the light window: a level darker.
    const QColor green(0, 127, 0);
    const int left = Qt::AlignLeft;
    const int right = Qt::AlignRight;
    // clang-format off
    QTest::newRow("StaticText1") << u"StaticText1"_s << QRect(127, 14, 36, 20) << u"% of"_s << true << true << left << black << -1;
    QTest::newRow("edRatix") << u"edRatix"_s << QRect(71, 13, 50, 22) << QString() << true << true << left << black << -1;
    QTest::newRow("edValue") << u"edValue"_s << QRect(162, 13, 89, 22) << QString() << true << true << left << black << -1;
    QTest::newRow("stPlus") << u"stPlus"_s << QRect(234, 76, 119, 20) << QString() << true << true << right << darkBlue << -1;
    QTest::newRow("stMinus") << u"stMinus"_s << QRect(234, 108, 119, 20) << QString() << true << true << right << darkBlue << -1;
    // Buttons carry -1 for alignment and an invalid colour because the button branch of
    // designTimeControls compares only their text.
    QTest::newRow("btnCalc") << u"btnCalc"_s << QRect(263, 14, 90, 20) << u"Calculate"_s << true << false << -1 << QColor() << -1;
    QTest::newRow("btnClear") << u"btnClear"_s << QRect(20, 108, 59, 20) << u"Clear"_s << true << false << -1 << QColor() << -1;
    QTest::newRow("stAmount") << u"stAmount"_s << QRect(234, 44, 119, 20) << QString() << true << true << right << darkBlue << -1;
    QTest::newRow("StaticText2") << u"StaticText2"_s << QRect(20, 13, 47, 20) << u"What is"_s << true << true << left << black << -1;
    // stClick alone is hidden at design time, wraps its text and uses a pixel-sized font of 11;
    // every other row expects the default point-sized font, whose pixelSize() is -1.
    QTest::newRow("stClick") << u"stClick"_s << QRect(20, 44, 208, 17) << u"Click on a result to copy to clipboard:"_s << false << true << left << green << 11;
    // clang-format on
}

void tst_MainWindowConstruction::designTimeControls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, visible);
    QFETCH(bool, enabled);
    QFETCH(int, horizontalAlignment);
    QFETCH(QColor, textColour);
    QFETCH(int, fontPixelSize);

    MainWindow* window = tk::SharedInstance<MainWindow>();
    auto* control = window->findChild<QWidget*>(name);
    QVERIFY(control);
    // Every control sits directly in the content area, so the expected geometry is relative to it.
    QCOMPARE(control->parentWidget(), window->centralWidget());
    QCOMPARE(control->geometry(), geometry);
    // isVisibleTo(window) checks the control's own hidden flag whether or not the window itself is
    // shown.
    QCOMPARE(control->isVisibleTo(window), visible);
    QCOMPARE(control->isEnabled(), enabled);
    QCOMPARE(control->font().pixelSize(), fontPixelSize);
    QVERIFY(!control->font().bold() && !control->font().italic() && !control->font().underline());
    QVERIFY(control->toolTip().isEmpty());

    if (auto* label = qobject_cast<QLabel*>(control)) {
        QCOMPARE(label->text(), text);
        // Only the horizontal bits are compared; the vertical alignment is left free.
        QCOMPARE(int(label->alignment() & Qt::AlignHorizontal_Mask), horizontalAlignment);
        QCOMPARE(label->palette().color(QPalette::WindowText), textColour);
        // Word wrap is expected on stClick and on no other label.
        QCOMPARE(label->wordWrap(), name == u"stClick");
        QCOMPARE(label->textInteractionFlags(), Qt::NoTextInteraction);
    } else if (auto* field = qobject_cast<QLineEdit*>(control)) {
        QCOMPARE(field->text(), text);
        QCOMPARE(int(field->alignment() & Qt::AlignHorizontal_Mask), horizontalAlignment);
        QCOMPARE(field->palette().color(QPalette::Text), textColour);
        QCOMPARE(field->palette().color(QPalette::Base), QColor(255, 255, 255));
        QVERIFY(!field->isReadOnly());
        QCOMPARE(field->echoMode(), QLineEdit::Normal);
        QVERIFY(field->inputMask().isEmpty());
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        QCOMPARE(button->text(), text);
    } else {
        QFAIL("a control of an unexpected kind");
    }
}

void tst_MainWindowConstruction::designTimeWindow()
{
    MainWindow* window = tk::SharedInstance<MainWindow>();

    // The content area is measured because the window's outer size also includes the menu bar.
    QCOMPARE(window->centralWidget()->size(), QSize(373, 149));
    QCOMPARE(window->minimumSize(), window->maximumSize()); // not resizable
    QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(window->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window->menuBar()->isVisibleTo(window));
    QCOMPARE(window->menuBar()->actions().size(), 3);
    QVERIFY(window->isVisible());

    // The controls are made in a fixed order, which is their order among the content area's children.
    QStringList created;
    // children() keeps the order in which children were added, so filtering it by the known names
    // gives the creation order.
    for (QObject* child : window->centralWidget()->children()) {
        if (kControlNames.contains(child->objectName()))
            created << child->objectName();
    }
    QCOMPARE(created, kControlNames);
}

void tst_MainWindowConstruction::tabOrderAndNoDefaultButton()
{
    MainWindow* window = tk::SharedInstance<MainWindow>();
    const QStringList focusable = {u"edRatix"_s, u"edValue"_s, u"btnCalc"_s, u"btnClear"_s};

    QStringList order;
    QWidget* start = window->edRatix();
    QWidget* w = start;
    // A do-while records the starting field before stepping; the walk ends when the focus chain
    // wraps back to it, and widgets outside the four names are skipped.
    do {
        if (focusable.contains(w->objectName()))
            order << w->objectName();
        w = w->nextInFocusChain();
    } while (w != start);
    QCOMPARE(order, focusable);

    for (tk::PushButton* button : {window->btnCalc(), window->btnClear()}) {
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
        QVERIFY(!button->IsCancel());
    }
}

void tst_MainWindowConstruction::constructionStepsInOrder()
{
    // ConstructWindow is used rather than SharedInstance so that the window built is the logging
    // subclass.
    auto* window = tk::ConstructWindow<LoggingWindow>();

    QCOMPARE(window->steps, (QStringList{u"Layout"_s, u"CreateControls"_s, u"AddMenuHandlers"_s, u"Open"_s}));
    QCOMPARE(window->controlsAtOpen, kControlNames);
    QVERIFY(window->menuBarAtOpen);
    QVERIFY(window->firstTimeShowAtOpen);
    QVERIFY(!window->visibleAtOpen);
    // At Open's start the title is still the one construction gave; Open replaces it, as the
    // checks after construction show.
    QCOMPARE(window->titleAtOpen, u"MainWindow"_s);
    // No handler ran while the window was built: the buttons still have their design-time states.
    QVERIFY(window->calcEnabledAtOpen);
    QVERIFY(!window->clearEnabledAtOpen);

    // Once construction returns Open has run: the title is set, FirstTimeShow is cleared and the
    // window is shown.
    QCOMPARE(window->windowTitle(), u"Fractilo"_s);
    QVERIFY(!window->FirstTimeShow);
    QVERIFY(window->isVisible());
}

void tst_MainWindowConstruction::openRestoresOnceButSetsTheTitleEachTime()
{
    // The settings put the window at 10, 20 and fill the fields with 5 and 200, so the first Open
    // shows 5% of 200 as "= 10.00".
    fixture.writePrefs("X=10\nY=20\nWhat=5\nValue=200\n");
    MainWindow* window = tk::SharedInstance<MainWindow>();
    QCOMPARE(window->edRatix()->text(), u"5"_s);

    window->edRatix()->setText(u"7"_s);
    window->move(30, 40);
    window->setWindowTitle(u"other"_s);
    // A second Open while FirstTimeShow is false resets the title but leaves the typed "7" and the
    // moved position alone.
    window->Event_Open();

    QCOMPARE(window->windowTitle(), u"Fractilo"_s);
    QCOMPARE(window->edRatix()->text(), u"7"_s);
    QCOMPARE(window->pos(), QPoint(30, 40));
    // Still 5% of 200: Open did not recalculate from the new "7", which would give "= 14.00".
    QCOMPARE(window->stAmount()->text(), u"= 10.00"_s);
}

void tst_MainWindowConstruction::sharedInstanceWhileOpen()
{
    MainWindow* first = tk::SharedInstance<MainWindow>();
    first->edRatix()->setText(u"typed"_s);
    // The second lookup returns the window already open instead of building another, so text typed
    // into the first is still there.
    MainWindow* second = tk::SharedInstance<MainWindow>();

    QCOMPARE(second, first);
    QCOMPARE(liveCalculatorWindows(), 1);
    QVERIFY(!second->FirstTimeShow);
    QCOMPARE(second->edRatix()->text(), u"typed"_s);
}

void tst_MainWindowConstruction::sharedInstanceFromTheCloseHandler()
{
    auto* window = tk::ConstructWindow<LoggingWindow>();
    window->move(55, 66);
    MainWindow* foundWhileClosing = nullptr;
    // The lookup runs inside Event_Close, before the base close handling.
    window->onClose = [&] { foundWhileClosing = tk::SharedInstance<MainWindow>(); };

    window->close();

    // While closing, the lookup still returns the closing window and does not build a new one, so
    // no live window remains afterwards.
    QCOMPARE(foundWhileClosing, window);
    QCOMPARE(liveCalculatorWindows(), 0);
    // Closing wrote the window's position at the head of the settings file.
    QVERIFY(fixture.prefs().startsWith("X=55\nY=66\n"));
}

void tst_MainWindowConstruction::sharedInstanceAfterClose()
{
    QPointer<MainWindow> first = tk::SharedInstance<MainWindow>();
    first->edRatix()->setText(u"3"_s);
    first->edValue()->setText(u"400"_s);
    first->close();
    QVERIFY(!tk::FindLiveWindow(MainWindow::ClassRecordName));
    // Delivers the pending deferred deletion, so the closed window is destroyed and the QPointer
    // clears.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());

    // A new window restores what the closed one saved: its FirstTimeShow started out true.
    MainWindow* second = tk::SharedInstance<MainWindow>();
    QCOMPARE(liveCalculatorWindows(), 1);
    QCOMPARE(second->edRatix()->text(), u"3"_s);
    QCOMPARE(second->edValue()->text(), u"400"_s);
    // 3% of 400 is 12, shown as "= 12.00", so the new window calculates from the restored inputs.
    QCOMPARE(second->stAmount()->text(), u"= 12.00"_s);
    QVERIFY(!second->FirstTimeShow);
}

FRACTILO_APP_TEST_MAIN(tst_MainWindowConstruction)
#include "tst_mainwindow_construction.moc"
