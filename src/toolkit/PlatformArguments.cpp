#include "PlatformArguments.h"

#include <QtGlobal>

namespace tk {

namespace {

bool& darkAppearanceWished()
{
    static bool wished = false;
    return wished;
}

// A -platform option as Qt reads it: one or two dashes, then a value; Qt ignores a bare one at the end.
bool platformArgumentGiven(const QByteArrayList& arguments)
{
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "-platform" || arguments[i] == "--platform")
            return true;
    }
    return false;
}

QByteArray platformWhereNoneChosen(const PlatformSituation& situation)
{
    switch (situation.system) {
    case WindowSystem::X11OrWayland:
        return situation.display.isEmpty() ? QByteArray() : QByteArray("xcb;wayland");
    case WindowSystem::Windows:
        return situation.darkAppearance ? QByteArray("windows:darkmode=2") : QByteArray();
    case WindowSystem::Other:
        break;
    }
    return {};
}

} // namespace

WindowSystem BuiltForWindowSystem()
{
#if defined(Q_OS_WIN)
    return WindowSystem::Windows;
#elif defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    return WindowSystem::X11OrWayland;
#else
    return WindowSystem::Other;
#endif
}

QByteArrayList ArgumentsForQt(const QByteArrayList& userArguments, const PlatformSituation& situation)
{
    if (!situation.platformVariable.isEmpty() || platformArgumentGiven(userArguments))
        return userArguments;
    const QByteArray platform = platformWhereNoneChosen(situation);
    if (platform.isEmpty())
        return userArguments;
    // Right after the program's name: a user's bare "-platform" at the end cannot take ours as its value.
    QByteArrayList arguments{userArguments.value(0), QByteArray("-platform"), platform};
    arguments.append(userArguments.mid(1));
    return arguments;
}

void EnableDarkAppearance()
{
    darkAppearanceWished() = true;
}

QtArguments::QtArguments(int argc, const char* const* argv)
{
    QByteArrayList user;
    for (int i = 0; i < argc && argv[i]; ++i)
        user.append(QByteArray(argv[i]));
    const PlatformSituation situation{.system = BuiltForWindowSystem(),
                                      .platformVariable = qgetenv("QT_QPA_PLATFORM"),
                                      .display = qgetenv("DISPLAY"),
                                      .darkAppearance = darkAppearanceWished()};
    arguments_ = ArgumentsForQt(user, situation);
    for (QByteArray& argument : arguments_)
        pointers_.push_back(argument.data());
    count_ = int(pointers_.size());
    // Qt's own convention, as for main's argv.
    pointers_.push_back(nullptr);
}

} // namespace tk
