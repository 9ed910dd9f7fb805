/*
 * Builds the About dialog from a table of controls, fills in its texts each time it opens, and
 * makes the e-mail and web labels hand an address to the system's URL opener. Layout applies the
 * fixed window properties, and CreateControls makes the controls that kControls describes. Some
 * rows also name a member that hooks that control's events to a handler here. Event_Open then
 * replaces the table's placeholder texts. Every handler reaches its control through an accessor
 * that looks the control up by name.
 */
#include "AboutWindow.h"

#include "Commands.h"
#include "NotifyWindow.h"
#include "shell/App.h"
#include "toolkit/NumberText.h"
#include "toolkit/Platform.h"

using tk::ControlKind;
using tk::Require;

namespace {

// Fixed at 356 by 201, not resizable, with a close box but no maximise, minimise or full-screen
// box.
constexpr tk::WindowProperties kWindow{
    .width = 356,
    .height = 201,
    .minWidth = 64,
    .minHeight = 64,
    .maxWidth = 32000,
    .maxHeight = 32000,
    .kind = 0,
    .title = "About",
    .closeBox = true,
    .maximiseBox = false,
    .minimiseBox = false,
    .fullScreenBox = false,
    .resizable = false,
    .compositeDrawing = false,
    .windowDefinition = 0,
    .fullScreen = false,
    .placement = 1,
    .visible = true,
    .ownBackgroundColour = false,
    .backgroundColour = 0x00FFFFFF,
    .menuBarVisible = true,
    .liveResizing = false,
};

// Text colour of the two underlined labels that act as links.
constexpr quint32 kBlue = 0x000000FF;

} // namespace

// clang-format off
const tk::ControlRow<AboutWindow> AboutWindow::kControls[7] = {
    {{.name = "stProgramName", .kind = ControlKind::Label, .left = 20, .top = 14, .width = 238, .height = 20,
      .tabIndex = 1, .text = "ProgramName", .fontSize = 16, .bold = true}},
    {{.name = "stVersion", .kind = ControlKind::Label, .left = 20, .top = 46, .width = 238, .height = 20,
      .tabIndex = 2, .text = "Version", .fontSize = 12}},
    {{.name = "stCopyright", .kind = ControlKind::Label, .left = 20, .top = 68, .width = 316, .height = 20,
      .tabIndex = 3, .text = "Copyright", .fontSize = 12}},
    {{.name = "stEmail", .kind = ControlKind::Label, .left = 20, .top = 100, .width = 160, .height = 20,
      .tabIndex = 5, .text = Addresses::SupportEmail, .fontSize = 12, .underline = true, .textColor = kBlue,
      .tooltip = "Open default email application to compose an email"},
     &AboutWindow::AttachEmailHandlers},
    {{.name = "stURL", .kind = ControlKind::Label, .left = 20, .top = 124, .width = 160, .height = 20,
      .tabIndex = 6, .text = Addresses::WebSite, .fontSize = 12, .underline = true, .textColor = kBlue,
      .tooltip = "Open default web browser and go to applications' website"},
     &AboutWindow::AttachUrlHandlers},
    {{.name = "Canvas1", .kind = ControlKind::Canvas, .left = 288, .top = 14, .width = 48, .height = 48,
      .tabIndex = 9, .takesFocus = false}},
    {{.name = "btnOK", .kind = ControlKind::PushButton, .left = 138, .top = 161, .width = 80, .height = 20,
      .tabIndex = 10, .text = "OK"},
     &AboutWindow::AttachOkHandlers},
};
// clang-format on

AboutWindow::AboutWindow() : tk::Window<QDialog>(ClassRecordName) {}

void AboutWindow::Layout()
{
    ApplyProperties(kWindow);
}

void AboutWindow::CreateControls()
{
    _CreateControls0();
}

void AboutWindow::_CreateControls0()
{
    // The controls are children of the dialog itself, where MainWindow puts its own into its
    // content area.
    tk::CreateControlsFrom(*this, this, kControls);
}

void AboutWindow::AttachEmailHandlers()
{
    // The handler's bool result is passed straight through the lambda.
    tk::OnMouseDown(Require(stEmail(), "stEmail"), this,
                    [this](QLabel* s, qint64 x, qint64 y) { return stEmail_MouseDown(s, x, y); });
}

void AboutWindow::AttachUrlHandlers()
{
    tk::OnMouseDown(Require(stURL(), "stURL"), this,
                    [this](QLabel* s, qint64 x, qint64 y) { return stURL_MouseDown(s, x, y); });
}

void AboutWindow::AttachOkHandlers()
{
    tk::OnAction(Require(btnOK(), "btnOK"), this, [this](QPushButton* s) { btnOK_Action(s); });
}

void AboutWindow::Event_Open()
{
    Require(Canvas1(), "Canvas1")->SetBackdrop(PictureIcon48());
    Require(stCopyright(), "stCopyright")->setText(QString::fromUtf8(Addresses::Copyright));
    Require(stProgramName(), "stProgramName")->setText(QStringLiteral("Fractilo"));
    // For major 1 and minor 5 this shows "Version 1.05".
    Require(stVersion(), "stVersion")
        ->setText(VersionLine(Require(AppInstance(), "App")->MajorVersion(),
                              Require(AppInstance(), "App")->MinorVersion()));
    Require(stEmail(), "stEmail")->setText(QString::fromLatin1(Addresses::SupportEmail));
    Require(stURL(), "stURL")->setText(QString::fromLatin1(Addresses::WebSite));
}

QString VersionLine(qint64 major, qint64 minor)
{
    // The minor number goes through the "00" format, so 5 becomes "05" while 12 stays "12".
    return QStringLiteral("Version ") + tk::IntegerToText(major) + QStringLiteral(".") +
           tk::NumberToText(double(minor), u"00");
}

// Each accessor searches by name on every call rather than keeping a pointer, and callers wrap the
// result in Require.
tk::Label* AboutWindow::stProgramName()
{
    return tk::FindControl<tk::Label>(this, "stProgramName");
}
tk::Label* AboutWindow::stVersion()
{
    return tk::FindControl<tk::Label>(this, "stVersion");
}
tk::Label* AboutWindow::stCopyright()
{
    return tk::FindControl<tk::Label>(this, "stCopyright");
}
tk::Label* AboutWindow::stEmail()
{
    return tk::FindControl<tk::Label>(this, "stEmail");
}
tk::Label* AboutWindow::stURL()
{
    return tk::FindControl<tk::Label>(this, "stURL");
}
tk::Canvas* AboutWindow::Canvas1()
{
    return tk::FindControl<tk::Canvas>(this, "Canvas1");
}
tk::PushButton* AboutWindow::btnOK()
{
    return tk::FindControl<tk::PushButton>(this, "btnOK");
}

bool AboutWindow::stEmail_MouseDown(QLabel*, qint64, qint64)
{
    // Builds the mailto address from the label's current text, which Event_Open set from
    // Addresses::SupportEmail.
    tk::OpenUrl(QStringLiteral("mailto:") + Require(stEmail(), "stEmail")->text());
    return false;
}

bool AboutWindow::stURL_MouseDown(QLabel*, qint64, qint64)
{
    // Uses the constant rather than the label text, so the address stays fixed whatever the label
    // shows.
    tk::OpenUrl(QString::fromLatin1(Addresses::WebSite));
    return false;
}

void AboutWindow::btnOK_Action(QPushButton* sender)
{
    CloseOwnWindow(sender);
}
