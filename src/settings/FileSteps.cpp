#include "FileSteps.h"

#ifdef Q_OS_UNIX

namespace prefs {

namespace {

FileStepHook& fileStepHook()
{
    static FileStepHook hook;
    return hook;
}

} // namespace

void SetFileStepHookForTesting(FileStepHook hook)
{
    fileStepHook() = std::move(hook);
}

void RunFileStepHook(FileStep step, int folder, const QByteArray& name)
{
    if (fileStepHook())
        fileStepHook()(step, folder, name);
}

} // namespace prefs

#endif
