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
    // The replacement's new file, under its temporary name: made, its owner's alone.
    Created,
    // ... and given the replaced file's owner and group,
    OwnerGiven,
    // ... its access list, or none,
    AccessListGiven,
    // ... and its bits.
    BitsGiven,
    // The new file is complete and locked, just before it takes the name.
    Rename
};

#ifdef Q_OS_UNIX

// Called with the folder (an open descriptor) and the name at each step, the temporary name for the steps of
// the new file; tests swap the name there, run another save, or try to open the new file as somebody else.
// An empty function removes the hook.
using FileStepHook = std::function<void(FileStep step, int folder, const QByteArray& name)>;
void SetFileStepHookForTesting(FileStepHook hook);

void RunFileStepHook(FileStep step, int folder, const QByteArray& name);

#endif

} // namespace prefs
