/*
 * Runs the percentage calculator window. It has rate and amount fields, three result labels,
 * Calculate and Clear buttons, and menu commands. Controls come from kControls, and the attach
 * methods hook key, text-change, mouse and action events to the handlers below. Calc passes both
 * field texts to CalculateResults and shows the results, and a click on a result copies its
 * number. Each text change works out again which buttons and menu items are enabled. On the first
 * opening the window restores its position and field texts from preferences, and closing writes
 * them back.
 */
#include "MainWindow.h"

#include "AboutWindow.h"
#include "Calculation.h"
#include "Commands.h"
#include "NotifyWindow.h"
#include "settings/PrefsStore.h"
#include "shell/MenuBar1.h"
#include "toolkit/NumberText.h"
#include "toolkit/Platform.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

using tk::ControlKind;
using tk::Require;

namespace {

// Fixed at 373 by 149, not resizable, with a minimise box. Event_Open replaces this title.
constexpr tk::WindowProperties kWindow{
    .width = 373,
    .height = 149,
    .minWidth = 64,
    .minHeight = 64,
    .maxWidth = 32000,
    .maxHeight = 32000,
    .kind = 0,
    .title = "MainWindow",
    .closeBox = true,
    .maximiseBox = false,
    .minimiseBox = true,
    .fullScreenBox = false,
    .resizable = false,
    .compositeDrawing = false,
    .windowDefinition = 0,
    .fullScreen = false,
    .placement = 0,
    .visible = true,
    .ownBackgroundColour = false,
    .backgroundColour = 0x00FFFFFF,
    .menuBarVisible = true,
    .liveResizing = true,
};

// Colour of the three result labels; kGreen colours the hint shown above them.
constexpr quint32 kDarkBlue = 0x00004080;
constexpr quint32 kGreen = 0x00008000;
constexpr quint32 kWhite = 0x00FFFFFF;
constexpr int kRightAligned = 3;

// Every control and menu name passed through here is a plain ASCII literal.
QString text(const char* latin1)
{
    return QString::fromLatin1(latin1);
}

} // namespace

// clang-format off
const tk::ControlRow<MainWindow> MainWindow::kControls[10] = {
    {{.name = "StaticText1", .kind = ControlKind::Label, .left = 127, .top = 14, .width = 36, .height = 20,
      .tabIndex = 0, .text = "% of", .buddy = "edValue"}},
    {{.name = "edRatix", .kind = ControlKind::TextField, .left = 71, .top = 13, .width = 50, .height = 22,
      .tabIndex = 1, .hasBackgroundColor = true, .backgroundColor = kWhite},
     &MainWindow::AttachRateHandlers},
    {{.name = "edValue", .kind = ControlKind::TextField, .left = 162, .top = 13, .width = 89, .height = 22,
      .tabIndex = 2, .hasBackgroundColor = true, .backgroundColor = kWhite},
     &MainWindow::AttachValueHandlers},
    {{.name = "stPlus", .kind = ControlKind::Label, .left = 234, .top = 76, .width = 119, .height = 20,
      .tabIndex = 4, .alignment = kRightAligned, .textColor = kDarkBlue},
     &MainWindow::AttachPlusHandlers},
    {{.name = "stMinus", .kind = ControlKind::Label, .left = 234, .top = 108, .width = 119, .height = 20,
      .tabIndex = 5, .alignment = kRightAligned, .textColor = kDarkBlue},
     &MainWindow::AttachMinusHandlers},
    {{.name = "btnCalc", .kind = ControlKind::PushButton, .left = 263, .top = 14, .width = 90, .height = 20,
      .tabIndex = 6, .text = "Calculate"},
     &MainWindow::AttachCalcHandlers},
    {{.name = "btnClear", .kind = ControlKind::PushButton, .left = 20, .top = 108, .width = 59, .height = 20,
      .tabIndex = 7, .text = "Clear", .enabled = false},
     &MainWindow::AttachClearHandlers},
    {{.name = "stAmount", .kind = ControlKind::Label, .left = 234, .top = 44, .width = 119, .height = 20,
      .tabIndex = 9, .alignment = kRightAligned, .textColor = kDarkBlue},
     &MainWindow::AttachAmountHandlers},
    {{.name = "StaticText2", .kind = ControlKind::Label, .left = 20, .top = 13, .width = 47, .height = 20,
      .tabIndex = 13, .text = "What is", .buddy = "edRatix"}},
    {{.name = "stClick", .kind = ControlKind::Label, .left = 20, .top = 44, .width = 208, .height = 17,
      .tabIndex = 14, .text = "Click on a result to copy to clipboard:", .visible = false, .fontSize = 11,
      .textColor = kGreen, .multiline = true}},
};
// clang-format on

MainWindow::MainWindow() : tk::Window<QMainWindow>(ClassRecordName) {}

// Construction

void MainWindow::Layout()
{
    // The menu-item accessors later find their items through the menu bar attached here.
    SetMenuBar(MenuBar1::SharedInstance());
    ApplyProperties(kWindow);
}

void MainWindow::CreateControls()
{
    _CreateControls0();
}

void MainWindow::_CreateControls0()
{
    // Creates the controls in the content area, below the menu bar.
    tk::CreateControlsFrom(*this, ContentArea(), kControls);
}

void MainWindow::AttachRateHandlers()
{
    // Each field gets three hooks: a key handler, a text-change handler and a menu-enabling
    // handler.
    tk::TextField* field = Require(edRatix(), "edRatix");
    tk::OnKeyDown(field, this, [this](QLineEdit* s, const QString& key) { return edRatix_KeyDown(s, key); });
    tk::OnTextChange(field, this, [this](QLineEdit* s) { edRatix_TextChange(s); });
    tk::OnEnableMenuItems(field, this, [this](QLineEdit* s) { edRatix_EnableMenuItems(s); });
}

void MainWindow::AttachValueHandlers()
{
    tk::TextField* field = Require(edValue(), "edValue");
    tk::OnKeyDown(field, this, [this](QLineEdit* s, const QString& key) { return edValue_KeyDown(s, key); });
    tk::OnTextChange(field, this, [this](QLineEdit* s) { edValue_TextChange(s); });
    tk::OnEnableMenuItems(field, this, [this](QLineEdit* s) { edValue_EnableMenuItems(s); });
}

void MainWindow::AttachPlusHandlers()
{
    tk::OnMouseDown(Require(stPlus(), "stPlus"), this,
                    [this](QLabel* s, qint64 x, qint64 y) { return stPlus_MouseDown(s, x, y); });
}

void MainWindow::AttachMinusHandlers()
{
    tk::OnMouseDown(Require(stMinus(), "stMinus"), this,
                    [this](QLabel* s, qint64 x, qint64 y) { return stMinus_MouseDown(s, x, y); });
}

void MainWindow::AttachAmountHandlers()
{
    tk::OnMouseDown(Require(stAmount(), "stAmount"), this,
                    [this](QLabel* s, qint64 x, qint64 y) { return stAmount_MouseDown(s, x, y); });
}

void MainWindow::AttachCalcHandlers()
{
    tk::OnAction(Require(btnCalc(), "btnCalc"), this, [this](QPushButton* s) { btnCalc_Action(s); });
}

void MainWindow::AttachClearHandlers()
{
    tk::OnAction(Require(btnClear(), "btnClear"), this, [this](QPushButton* s) { btnClear_Action(s); });
}

void MainWindow::AddMenuHandlers(QObject* handlerOwner)
{
    // The owner must convert to a MainWindow. Each route pairs a menu item's name with the member
    // that serves it, so a new command needs a row here and its member.
    MainWindow* window = Require(tk::Convert<MainWindow>(handlerOwner), "menu handler owner");
    const std::pair<const char*, bool (MainWindow::*)()> routes[] = {
        {"FileAbout", &MainWindow::_FileAbout_Action}, {"miCalculate", &MainWindow::_miCalculate_Action},
        {"miClear", &MainWindow::_miClear_Action},     {"miLaunch", &MainWindow::_miLaunch_Action},
        {"miManual", &MainWindow::_miManual_Action},
    };
    // Each lambda captures the window and the member pointer, so choosing the item calls that
    // member on that window.
    for (const auto& [itemName, handler] : routes)
        tk::AddMenuHandler(window, text(itemName), [window, handler] { return (window->*handler)(); });
}

// Control accessors

tk::Label* MainWindow::StaticText1()
{
    return tk::FindControl<tk::Label>(this, "StaticText1");
}
tk::TextField* MainWindow::edRatix()
{
    return tk::FindControl<tk::TextField>(this, "edRatix");
}
tk::TextField* MainWindow::edValue()
{
    return tk::FindControl<tk::TextField>(this, "edValue");
}
tk::Label* MainWindow::stPlus()
{
    return tk::FindControl<tk::Label>(this, "stPlus");
}
tk::Label* MainWindow::stMinus()
{
    return tk::FindControl<tk::Label>(this, "stMinus");
}
tk::PushButton* MainWindow::btnCalc()
{
    return tk::FindControl<tk::PushButton>(this, "btnCalc");
}
tk::PushButton* MainWindow::btnClear()
{
    return tk::FindControl<tk::PushButton>(this, "btnClear");
}
tk::Label* MainWindow::stAmount()
{
    return tk::FindControl<tk::Label>(this, "stAmount");
}
tk::Label* MainWindow::StaticText2()
{
    return tk::FindControl<tk::Label>(this, "StaticText2");
}
tk::Label* MainWindow::stClick()
{
    return tk::FindControl<tk::Label>(this, "stClick");
}

// Menu-item accessors

template <class Item> Item* MainWindow::MenuItemNamed(const char* name)
{
    // Looks the item up by name on the attached menu bar at every call.
    tk::MenuBar* bar = Require(AttachedMenuBar(), "menu bar");
    return tk::Convert<Item>(bar->FindItem(text(name)));
}

tk::MenuItem* MainWindow::miHelp()
{
    return MenuItemNamed<tk::MenuItem>("miHelp");
}
tk::MenuItem* MainWindow::miManual()
{
    return MenuItemNamed<tk::MenuItem>("miManual");
}
tk::MenuItem* MainWindow::EditMenu()
{
    return MenuItemNamed<tk::MenuItem>("EditMenu");
}
tk::MenuItem* MainWindow::EditSelectAll()
{
    return MenuItemNamed<tk::MenuItem>("EditSelectAll");
}
tk::MenuItem* MainWindow::UntitledMenu0()
{
    return MenuItemNamed<tk::MenuItem>("UntitledMenu0");
}
tk::MenuItem* MainWindow::EditClear()
{
    return MenuItemNamed<tk::MenuItem>("EditClear");
}
tk::MenuItem* MainWindow::EditPaste()
{
    return MenuItemNamed<tk::MenuItem>("EditPaste");
}
tk::MenuItem* MainWindow::EditCopy()
{
    return MenuItemNamed<tk::MenuItem>("EditCopy");
}
tk::MenuItem* MainWindow::EditCut()
{
    return MenuItemNamed<tk::MenuItem>("EditCut");
}
tk::MenuItem* MainWindow::UntitledMenu1()
{
    return MenuItemNamed<tk::MenuItem>("UntitledMenu1");
}
tk::MenuItem* MainWindow::EditUndo()
{
    return MenuItemNamed<tk::MenuItem>("EditUndo");
}
tk::MenuItem* MainWindow::FileMenu()
{
    return MenuItemNamed<tk::MenuItem>("FileMenu");
}
tk::MenuItem* MainWindow::miLaunch()
{
    return MenuItemNamed<tk::MenuItem>("miLaunch");
}
tk::MenuItem* MainWindow::UntitledSeparator()
{
    return MenuItemNamed<tk::MenuItem>("UntitledSeparator");
}
tk::MenuItem* MainWindow::miClear()
{
    return MenuItemNamed<tk::MenuItem>("miClear");
}
tk::MenuItem* MainWindow::miCalculate()
{
    return MenuItemNamed<tk::MenuItem>("miCalculate");
}
tk::AboutMenuItem* MainWindow::FileAbout()
{
    return MenuItemNamed<tk::AboutMenuItem>("FileAbout");
}
tk::QuitMenuItem* MainWindow::FileQuit()
{
    return MenuItemNamed<tk::QuitMenuItem>("FileQuit");
}

// Calculation and copying

bool MainWindow::edRatix_KeyDown(QLineEdit*, const QString& key)
{
    // Code 13 is carriage return: Return in the rate field moves focus to the amount field.
    if (!key.isEmpty() && key.at(0).unicode() == 13)
        Require(edValue(), "edValue")->setFocus();
    return false;
}

bool MainWindow::edValue_KeyDown(QLineEdit*, const QString& key)
{
    // Return in the amount field runs Calc whatever btnCalc's enabled state is.
    if (!key.isEmpty() && key.at(0).unicode() == 13)
        Calc();
    return false;
}

bool MainWindow::ResultMouseDown(QLabel* sender, qint64, qint64)
{
    // Copies the sender's whole text; CopyTo strips the label's marker.
    CopyTo(sender->text());
    return false;
}

void MainWindow::btnCalc_Action(QPushButton*)
{
    Calc();
}

void MainWindow::btnClear_Action(QPushButton*)
{
    ClearFields();
}

void MainWindow::Calc()
{
    // The labels hold CalculateResults' marked texts. For rate "20" and amount "50" the share is
    // 10, giving the texts "= 10.00", "+ 60.00" and "- 40.00".
    const ResultTexts results =
        CalculateResults(Require(edRatix(), "edRatix")->text(), Require(edValue(), "edValue")->text());
    Require(stAmount(), "stAmount")->setText(results.share);
    Require(stPlus(), "stPlus")->setText(results.sum);
    Require(stMinus(), "stMinus")->setText(results.difference);
    // The hint starts hidden in the table. It appears once results exist, and ClearFields hides it
    // again.
    Require(stClick(), "stClick")->show();
}

void MainWindow::CopyTo(const QString& labelText)
{
    const QString number = CopyTextOf(labelText);
    // A result label is empty before the first Calc, so clicking it then leaves the clipboard as
    // it was.
    if (!number.isEmpty())
        tk::SetClipboardText(number);
}

void MainWindow::ClearFields()
{
    Require(edRatix(), "edRatix")->SetText(QString());
    Require(edValue(), "edValue")->SetText(QString());
    Require(stAmount(), "stAmount")->setText(QString());
    Require(stPlus(), "stPlus")->setText(QString());
    Require(stMinus(), "stMinus")->setText(QString());
    Require(stClick(), "stClick")->hide();
    // Focus returns to the rate field so that the next entry starts there.
    Require(edRatix(), "edRatix")->setFocus();
}

// Enabling rules

bool MainWindow::RateHoldsText()
{
    // The rules test only for the presence of text, not for a valid number, so "abc" counts.
    return !Require(edRatix(), "edRatix")->text().isEmpty();
}

bool MainWindow::BothHoldText()
{
    return RateHoldsText() && !Require(edValue(), "edValue")->text().isEmpty();
}

bool MainWindow::EitherHoldsText()
{
    return RateHoldsText() || !Require(edValue(), "edValue")->text().isEmpty();
}

void MainWindow::TextChange(QLineEdit*)
{
    // Clear is enabled when either field holds text, and Calculate only when both do. For rate "5"
    // and an empty amount, Clear is on and Calculate is off.
    Require(btnClear(), "btnClear")->setEnabled(EitherHoldsText());
    Require(btnCalc(), "btnCalc")->setEnabled(BothHoldText());
    HandleMenuStatus();
}

void MainWindow::EnableMenuItems(QLineEdit*)
{
    HandleMenuStatus();
}

void MainWindow::Event_EnableMenuItems()
{
    HandleMenuStatus();
}

void MainWindow::HandleMenuStatus()
{
    // The same two rules drive the matching menu items. HandleMenuStatus is called from text
    // changes, from the fields' menu-enabling hook and from the window's own menu event.
    Require(miCalculate(), "miCalculate")->setEnabled(BothHoldText());
    Require(miClear(), "miClear")->setEnabled(EitherHoldsText());
}

// Opening and closing

void MainWindow::Event_Open()
{
    // The title is set on every opening, while the rest runs only on the first showing.
    // FirstTimeShow is cleared last, so later openings keep the user's edits and position.
    setWindowTitle(QStringLiteral("Fractilo"));
    if (!FirstTimeShow)
        return;
    SetWindowPos();
    Require(edRatix(), "edRatix")->SetText(ReadPref(QStringLiteral("What")));
    Require(edValue(), "edValue")->SetText(ReadPref(QStringLiteral("Value")));
    // Restored texts are calculated at once only when both are non-empty.
    if (BothHoldText())
        Calc();
    FirstTimeShow = false;
}

qint64 CentredEdge(qint64 usableSize, qint64 windowSize)
{
    // For a usable width of 1440 and a window 373 wide, this gives 720 - 186.5 = 533.5, truncated
    // to 533.
    return tk::TruncateToInt64(double(usableSize) / 2.0 - double(windowSize) / 2.0);
}

void MainWindow::SetWindowPos()
{
    // Reads the primary screen's available geometry afresh at each use.
    const auto usable = [] {
        return Require(QGuiApplication::primaryScreen(), "screen")->availableGeometry().size();
    };
    const auto centreHorizontally = [&] { SetLeft(CentredEdge(usable().width(), frameGeometry().width())); };
    const auto centreVertically = [&] { SetTop(CentredEdge(usable().height(), frameGeometry().height())); };

    // A stored X is parsed and truncated. An empty X, or a left edge below 0 or beyond the usable
    // width, is replaced by centring.
    const QString sx = ReadPref(QStringLiteral("X"));
    if (sx.isEmpty())
        centreHorizontally();
    else
        SetLeft(tk::TruncateToInt64(tk::NumberFromText(sx)));
    if (Left() < 0 || Left() > usable().width())
        centreHorizontally();

    const QString sy = ReadPref(QStringLiteral("Y"));
    if (sy.isEmpty())
        centreVertically();
    else
        SetTop(tk::TruncateToInt64(tk::NumberFromText(sy)));
    if (Top() < 0 || Top() > usable().height())
        centreVertically();
}

void MainWindow::SaveSettings()
{
    // The position is read from the shared MainWindow instance, and the field texts from this
    // window. SetWindowPos reads these four keys back on the first opening.
    WritePref(QStringLiteral("X"),
              tk::IntegerToText(Require(tk::SharedInstance<MainWindow>(), "MainWindow")->Left()));
    WritePref(QStringLiteral("Y"),
              tk::IntegerToText(Require(tk::SharedInstance<MainWindow>(), "MainWindow")->Top()));
    WritePref(QStringLiteral("What"), Require(edRatix(), "edRatix")->text());
    WritePref(QStringLiteral("Value"), Require(edValue(), "edValue")->text());
}

void MainWindow::Event_Close()
{
    SaveSettings();
}

// Menu commands

bool MainWindow::_FileAbout_Action()
{
    // Opens the shared About dialog as a modal window.
    Require(tk::SharedInstance<AboutWindow>(), "AboutWindow")->ShowModal();
    return true;
}

bool MainWindow::_miCalculate_Action()
{
    Calc();
    return true;
}

bool MainWindow::_miClear_Action()
{
    ClearFields();
    return true;
}

bool MainWindow::_miLaunch_Action()
{
    LaunchCalcApp();
    return true;
}

bool MainWindow::_miManual_Action()
{
    OpenManual();
    return true;
}

void MainWindow::LaunchCalcApp()
{
    // Throws NilObjectError when no applications folder is known. The lambda is called again for
    // the notice, which asks for the folder a second time.
    const auto applicationsFolder = [] {
        const QString folder = tk::ApplicationsFolder();
        if (folder.isEmpty())
            throw tk::NilObjectError("applications folder");
        return QDir(folder);
    };
    const QFileInfo calculator(applicationsFolder().filePath(QStringLiteral("Calculator.app")));
    if (!calculator.exists()) {
        ShowNotification(QStringLiteral("The application Calculator.app does not exist in the folder ") +
                         QDir::toNativeSeparators(applicationsFolder().absolutePath()));
        return;
    }
    // A result of 0 counts as success. Any other value is shown in the notice as "error N".
    const int error = tk::StartItem(calculator.absoluteFilePath());
    if (error == 0)
        return;
    ShowNotification(QStringLiteral("Unable to launch Calculator application (error ") +
                     tk::IntegerToText(error) + QStringLiteral(")"));
}
