#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace prefs {

// What a replacement keeps of the file it replaces, so that nobody gains or loses access by a save.
struct FileAttributes
{
    // The read, write and execute bits; set-id and sticky bits are not kept.
    unsigned permissions = 0;
    unsigned owner = 0;
    unsigned group = 0;
    // The access list in the system's own form (Linux: the "system.posix_acl_access" attribute), empty where
    // the file has none. Where it is set, the group bits are its mask.
    QByteArray accessList;
};

#ifdef Q_OS_UNIX

// The attributes of the open file `fd`, whose status is `status`; none where its access list cannot be read:
// a save without it would widen the group's rights.
std::optional<FileAttributes> AttributesOf(int fd, const struct stat& status);

// Gives the new file `fd` the replaced file's attributes:
// - the owner and group where the program may set them (as root), else the file stays the program's, as a
//   new one would, but keeps its group where the program's user is in it. An id that only stands for one the
//   program cannot see (a user namespace's overflow id) is never given: it would name a third user;
// - the permission bits;
// - the access list, or none where the replaced file had none.
// False where the file could not be made to match, which fails the save.
bool GiveAttributes(int fd, const FileAttributes& kept);

#endif

} // namespace prefs
