#pragma once

#include "toolkit/Window.h"

class QLineEdit;

// The calculator window: two inputs (rate and amount), three results (share, sum, difference), Calculate
// and Clear, and the menu commands. It reaches every control and menu item by name, on every use; it keeps
// nothing of its own but FirstTimeShow. Position and inputs come from the settings when it opens and go back
// there when it closes.
class MainWindow : public tk::Window<QMainWindow>
{
    Q_OBJECT
public:
    static constexpr const char* ClassRecordName = "MainWindow.MainWindow";

    MainWindow();
    Q_DISABLE_COPY_MOVE(MainWindow)

    // Restore the saved position and inputs at the next Open.
    bool FirstTimeShow = true;

    void Layout() override;
    void CreateControls() override;

    tk::Label* StaticText1();
    tk::TextField* edRatix();
    tk::TextField* edValue();
    tk::Label* stPlus();
    tk::Label* stMinus();
    tk::PushButton* btnCalc();
    tk::PushButton* btnClear();
    tk::Label* stAmount();
    tk::Label* StaticText2();
    tk::Label* stClick();

    bool edRatix_KeyDown(QLineEdit* sender, const QString& key);
    void edRatix_TextChange(QLineEdit* sender) { TextChange(sender); }
    void edRatix_EnableMenuItems(QLineEdit* sender) { EnableMenuItems(sender); }
    bool edValue_KeyDown(QLineEdit* sender, const QString& key);
    void edValue_TextChange(QLineEdit* sender) { TextChange(sender); }
    void edValue_EnableMenuItems(QLineEdit* sender) { EnableMenuItems(sender); }
    bool stPlus_MouseDown(QLabel* sender, qint64 x, qint64 y) { return ResultMouseDown(sender, x, y); }
    bool stMinus_MouseDown(QLabel* sender, qint64 x, qint64 y) { return ResultMouseDown(sender, x, y); }
    void btnCalc_Action(QPushButton* sender);
    void btnClear_Action(QPushButton* sender);
    bool stAmount_MouseDown(QLabel* sender, qint64 x, qint64 y) { return ResultMouseDown(sender, x, y); }

    tk::MenuItem* miHelp();
    tk::MenuItem* miManual();
    tk::MenuItem* EditMenu();
    tk::MenuItem* EditSelectAll();
    tk::MenuItem* UntitledMenu0();
    tk::MenuItem* EditClear();
    tk::MenuItem* EditPaste();
    tk::MenuItem* EditCopy();
    tk::MenuItem* EditCut();
    tk::MenuItem* UntitledMenu1();
    tk::MenuItem* EditUndo();
    tk::MenuItem* FileMenu();
    tk::MenuItem* miLaunch();
    tk::MenuItem* UntitledSeparator();
    tk::MenuItem* miClear();
    tk::MenuItem* miCalculate();
    tk::AboutMenuItem* FileAbout();
    tk::QuitMenuItem* FileQuit();

    void AddMenuHandlers(QObject* handlerOwner) override;
    void Event_Open() override;
    void Event_Close() override;
    void Event_EnableMenuItems() override;

    bool _FileAbout_Action();
    bool _miCalculate_Action();
    bool _miClear_Action();
    bool _miLaunch_Action();
    bool _miManual_Action();

    void Calc();
    void CopyTo(const QString& text);
    void SetWindowPos();
    void SaveSettings();
    void HandleMenuStatus();
    void LaunchCalcApp();
    void ClearFields();

private:
    void _CreateControls0();
    void TextChange(QLineEdit* sender);
    void EnableMenuItems(QLineEdit* sender);
    bool ResultMouseDown(QLabel* sender, qint64 x, qint64 y);
    bool RateHoldsText();
    bool BothHoldText();
    bool EitherHoldsText();

    void AttachRateHandlers();
    void AttachValueHandlers();
    void AttachPlusHandlers();
    void AttachMinusHandlers();
    void AttachCalcHandlers();
    void AttachClearHandlers();
    void AttachAmountHandlers();
    template <class Item> Item* MenuItemNamed(const char* name);

    static const tk::ControlRow<MainWindow> kControls[10];
};

// The centring rule for one axis: half the usable size less half the window's, truncated toward zero.
qint64 CentredEdge(qint64 usableSize, qint64 windowSize);
