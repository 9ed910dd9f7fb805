#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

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

// What a replacement keeps of the file it replaces, so that nobody gains or loses access by a save.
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
// a save without it could widen the group's rights.
std::optional<FileAttributes> AttributesOf(int fd, const struct stat& status);

// Gives the new file `fd` the replaced file's attributes:
// - the owner and group where the program may set them (as root), else the file stays the program's, as a
//   new one would, but keeps its group where the program's user is in it. An id that only stands for one the
//   program cannot see (a user namespace's overflow id) is never given: it would name a third user;
// - the permission bits;
// - the access list, or none where the replaced file had none;
// - the user's attributes, where the file system takes them.
// False where the owner, group, bits or access list could not be made to match, which fails the save.
bool GiveAttributes(int fd, const FileAttributes& kept);

#endif

} // namespace prefs
