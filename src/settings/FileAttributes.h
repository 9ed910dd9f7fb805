#pragma once

#include "FileSteps.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <functional>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace prefs {

struct ExtendedAttribute
{
    QByteArray name;
    QByteArray value;
};

// What a replacement keeps of the file it replaces, so that a save by the file's owner, or by root, changes
// nobody's access to it. A save by another user who may write the file makes that user its owner, as the
// system gives no one else's file away.
struct FileAttributes
{
    // The read, write and execute bits; set-id and sticky bits are not kept.
    unsigned permissions = 0;
    unsigned owner = 0;
    unsigned group = 0;
    // The file's access list in the form its file system keeps (Linux: "system.posix_acl_access" locally,
    // "system.nfs4_acl" on NFS, "system.cifs_acl" on SMB), and the user's own attributes ("user.*"). Where
    // a POSIX list is set, the group bits are its mask. Security labels and integrity records are the
    // system's to give a new file: a record of the old text would be wrong for the new one.
    QList<ExtendedAttribute> extended;
};

#ifdef Q_OS_UNIX

// The attributes of the open file `fd`, whose status is `status`; none where its access list cannot be read:
// a save without it could widen the group's rights. The access lists are asked for by name, since a file
// system may keep one that it does not list (the SMB client never lists its own).
std::optional<FileAttributes> AttributesOf(int fd, const struct stat& status);

// Gives the new file `fd`, made for its owner alone, the replaced file's attributes, in an order that lets
// nobody open it whom the finished file would refuse; `after` is called after each step:
// 1. the owner and group, where the program may set them (as root), else the file stays the program's, as a
//    new one would, but keeps its group where the program's user is in it. An id that only stands for one
//    the program cannot see (a user namespace's overflow id) is never given: it would name a third user.
//    Where the group cannot stay, neither the new group nor the old one, whose members now count as
//    everybody else, gains anything, in the bits or in a POSIX list; a list of another kind fails the save;
// 2. the access list, or none where the replaced file had none (a list the folder's default gave the new
//    file is removed);
// 3. the user's attributes, where the file system takes them, and the permission bits.
// False where an owner or group that may be given, the access list or the bits could not be set, which
// fails the save. A refused owner or group is no failure: the file is then the program's.
bool GiveAttributes(int fd, const FileAttributes& kept, const std::function<void(FileStep)>& after);

#endif

} // namespace prefs
