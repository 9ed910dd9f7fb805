#pragma once

#include "toolkit/Window.h"

// The About window: product name, version, copyright, the support e-mail and web links, the icon and OK.
class AboutWindow : public tk::Window<QDialog>
{
    Q_OBJECT
public:
    static constexpr const char* ClassRecordName = "AboutWindow.AboutWindow";

    AboutWindow();
    Q_DISABLE_COPY_MOVE(AboutWindow)

    void Layout() override;
    void CreateControls() override;
    void Event_Open() override;

    tk::Label* stProgramName();
    tk::Label* stVersion();
    tk::Label* stCopyright();
    tk::Label* stEmail();
    tk::Label* stURL();
    tk::Canvas* Canvas1();
    tk::PushButton* btnOK();

    bool stEmail_MouseDown(QLabel* sender, qint64 x, qint64 y);
    bool stURL_MouseDown(QLabel* sender, qint64 x, qint64 y);
    void btnOK_Action(QPushButton* sender);

private:
    void _CreateControls0();
    void AttachEmailHandlers();
    void AttachUrlHandlers();
    void AttachOkHandlers();

    static const tk::ControlRow<AboutWindow> kControls[7];
};

// "Version " and the major version, "." and the minor version with at least two digits.
QString VersionLine(qint64 major, qint64 minor);
