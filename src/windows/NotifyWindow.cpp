/*
 * Builds the modal notification dialog from two fixed tables, the window properties and a
 * three-row control table, and shows messages in it through ShowNotification. Layout applies the
 * properties and CreateControls creates the OK button, message label and picture canvas, where the
 * button's row also attaches its Action handler. Controls are not stored; each accessor finds its
 * control by name on every call. ShowNotification gets the shared instance, fills in the picture
 * and message and shows it modally, and OK closes it through CloseOwnWindow.
 */
#include "NotifyWindow.h"

#include "Commands.h"

using tk::ControlKind;
using tk::Require;

namespace {

// A fixed-size dialog: not resizable and without close, maximise, minimise or full-screen boxes,
// so OK is the way out; the "Untitled" title is replaced on every open.
constexpr tk::WindowProperties kWindow{
    .width = 387,
    .height = 146,
    .minWidth = 64,
    .minHeight = 64,
    .maxWidth = 32000,
    .maxHeight = 32000,
    .kind = 8,
    .title = "Untitled",
    .closeBox = false,
    .maximiseBox = false,
    .minimiseBox = false,
    .fullScreenBox = false,
    .resizable = false,
    .compositeDrawing = false,
    .windowDefinition = 0,
    .fullScreen = false,
    .placement = 2,
    .visible = true,
    .ownBackgroundColour = false,
    .backgroundColour = 0x00FFFFFF,
    .menuBarVisible = true,
    .liveResizing = true,
};

} // namespace

// clang-format off
const tk::ControlRow<NotifyWindow> NotifyWindow::kControls[3] = {
    {{.name = "btnOk", .kind = ControlKind::PushButton, .left = 287, .top = 106, .width = 80, .height = 20,
      .tabIndex = 0, .text = "OK", .defaultButton = true},
     &NotifyWindow::AttachOkHandlers},
    {{.name = "stMsg", .kind = ControlKind::Label, .left = 80, .top = 14, .width = 287, .height = 80,
      .tabIndex = 2, .text = "Message", .multiline = true}},
    {{.name = "Canvas1", .kind = ControlKind::Canvas, .left = 20, .top = 14, .width = 48, .height = 48,
      .tabIndex = 4, .takesFocus = false}},
};
// clang-format on

NotifyWindow::NotifyWindow() : tk::Window<QDialog>(ClassRecordName) {}

void NotifyWindow::Layout()
{
    ApplyProperties(kWindow);
}

void NotifyWindow::CreateControls()
{
    _CreateControls0();
}

void NotifyWindow::_CreateControls0()
{
    tk::CreateControlsFrom(*this, this, kControls);
}

void NotifyWindow::AttachOkHandlers()
{
    // Runs from the btnOk row of kControls, so the button already exists; the lambda forwards the
    // pressed button to btnOk_Action.
    tk::OnAction(Require(btnOk(), "btnOk"), this, [this](QPushButton* s) { btnOk_Action(s); });
}

void NotifyWindow::Event_Open()
{
    setWindowTitle(QStringLiteral("Fractilo"));
}

// The name must match the kControls row, since the control is found by name on each call.
tk::PushButton* NotifyWindow::btnOk()
{
    return tk::FindControl<tk::PushButton>(this, "btnOk");
}
tk::Label* NotifyWindow::stMsg()
{
    return tk::FindControl<tk::Label>(this, "stMsg");
}
tk::Canvas* NotifyWindow::Canvas1()
{
    return tk::FindControl<tk::Canvas>(this, "Canvas1");
}

void NotifyWindow::btnOk_Action(QPushButton* sender)
{
    // Closes whatever window holds the pressed button, not this object directly, which lets the
    // same function serve other dialogs.
    CloseOwnWindow(sender);
}

void CloseOwnWindow(QPushButton* sender)
{
    Require(sender, "button")->window()->close();
}

void ShowNotification(const QString& message)
{
    // The picture and message are set before ShowModal, so the dialog appears already filled in.
    Require(Require(tk::SharedInstance<NotifyWindow>(), "NotifyWindow")->Canvas1(), "Canvas1")
        ->SetBackdrop(Picture002());
    Require(Require(tk::SharedInstance<NotifyWindow>(), "NotifyWindow")->stMsg(), "stMsg")->setText(message);
    Require(tk::SharedInstance<NotifyWindow>(), "NotifyWindow")->ShowModal();
}
