#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>

namespace prefs {

// The moments at which another process may change what stands at the name while the store works on it.
enum class FileStep
{
    // After the look, just before the file is opened for reading.
    Read,
    // After the read, just before the replacement begins.
    Replace,
    // The new file is complete and locked, just before it takes the name.
    Rename
};

#ifdef Q_OS_UNIX

// Called with the folder (an open descriptor) and the name at each step; tests swap the name there or run
// another save. An empty function removes the hook.
using FileStepHook = std::function<void(FileStep step, int folder, const QByteArray& name)>;
void SetFileStepHookForTesting(FileStepHook hook);

void RunFileStepHook(FileStep step, int folder, const QByteArray& name);

#endif

} // namespace prefs
