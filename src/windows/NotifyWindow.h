#pragma once

#include "toolkit/Window.h"

// The small modal window in which the program tells the user something: a picture, a message and OK.
class NotifyWindow : public tk::Window<QDialog>
{
    Q_OBJECT
public:
    static constexpr const char* ClassRecordName = "NotifyWindow.NotifyWindow";

    NotifyWindow();
    Q_DISABLE_COPY_MOVE(NotifyWindow)

    void Layout() override;
    void CreateControls() override;
    void Event_Open() override;

    tk::PushButton* btnOk();
    tk::Label* stMsg();
    tk::Canvas* Canvas1();

    void btnOk_Action(QPushButton* sender);

private:
    void _CreateControls0();
    void AttachOkHandlers();

    static const tk::ControlRow<NotifyWindow> kControls[3];
};

// Closes the window the pressed button belongs to. The OK handler of both dialogs.
void CloseOwnWindow(QPushButton* sender);

// Shows the message modally in the notification window; returns once the user has closed it.
void ShowNotification(const QString& message);
