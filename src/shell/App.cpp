#include "App.h"

#include "settings/PrefsStore.h"
#include "toolkit/Convert.h"
#include "toolkit/NumberText.h"

#include <QString>

bool App::Event_HandleAppleEvent(QObject*, const QString& eventClass, const QString& eventId)
{
    if (eventClass != u"aevt" || eventId != u"rapp")
        return false;
    tk::RunReopenCallback();
    return true;
}

void App::Event_Open()
{
    if (!PrefsFilePath().isEmpty())
        return;
    WritePref(QStringLiteral("X"), tk::IntegerToText(-1));
    WritePref(QStringLiteral("Y"), tk::IntegerToText(-1));
    WritePref(QStringLiteral("What"), QString::number(17.5));
    WritePref(QStringLiteral("Value"), QString::number(119.99));
}

App* AppInstance()
{
    return tk::Require(tk::Convert<App>(tk::RegisteredApplication()), "application object");
}
