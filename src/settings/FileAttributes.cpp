#include "FileAttributes.h"

#ifdef Q_OS_UNIX

#include <QFile>

#include <cerrno>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <sys/xattr.h>
#endif

namespace prefs {

namespace {

#ifdef Q_OS_LINUX
constexpr char kAccessListAttribute[] = "system.posix_acl_access";
#endif

enum class IdKind
{
    User,
    Group
};

// Inside a user namespace, every id that the namespace does not map shows as the overflow id. That id may
// itself be mapped to somebody, so a file given to it goes to a third user. Only where the namespace maps
// every id (the system's own) is the overflow id an owner like any other; where that cannot be told, it is
// taken for a stand-in.
bool StandsForUnmappedId(unsigned id, IdKind kind)
{
    const bool user = kind == IdKind::User;
    QFile overflowFile(user ? QStringLiteral("/proc/sys/kernel/overflowuid")
                            : QStringLiteral("/proc/sys/kernel/overflowgid"));
    bool known = overflowFile.open(QIODevice::ReadOnly);
    const unsigned overflow = known ? overflowFile.readAll().trimmed().toUInt(&known) : 0;
    if (id != (known ? overflow : 65534u))
        return false;
    QFile mapFile(user ? QStringLiteral("/proc/self/uid_map") : QStringLiteral("/proc/self/gid_map"));
    if (!mapFile.open(QIODevice::ReadOnly))
        return true;
    return mapFile.readAll().simplified() != "0 0 4294967295";
}

bool Refused()
{
    // EINVAL: the id has no meaning here (unmapped in a user namespace).
    return errno == EPERM || errno == EINVAL;
}

bool KeepOwnerAndGroup(int fd, const FileAttributes& kept)
{
    struct stat made;
    if (::fstat(fd, &made) != 0)
        return false;
    if (made.st_uid == kept.owner && made.st_gid == kept.group)
        return true;
    const uid_t owner = StandsForUnmappedId(kept.owner, IdKind::User) ? made.st_uid : uid_t(kept.owner);
    const gid_t group = StandsForUnmappedId(kept.group, IdKind::Group) ? made.st_gid : gid_t(kept.group);
    if (made.st_uid == owner && made.st_gid == group)
        return true;
    if (::fchown(fd, owner, group) == 0)
        return true;
    if (!Refused())
        return false;
    if (made.st_gid == group || ::fchown(fd, uid_t(-1), group) == 0)
        return true;
    return Refused();
}

// Setting the list sets the bits from it; removing one that the folder's default list gave the new file
// leaves the bits as they are.
bool KeepAccessList(int fd, const QByteArray& accessList)
{
#ifdef Q_OS_LINUX
    if (!accessList.isEmpty())
        return ::fsetxattr(fd, kAccessListAttribute, accessList.constData(), size_t(accessList.size()), 0) ==
               0;
    return ::fremovexattr(fd, kAccessListAttribute) == 0 || errno == ENODATA || errno == EOPNOTSUPP;
#else
    Q_UNUSED(fd)
    return accessList.isEmpty();
#endif
}

// The file's access list, empty where it has none or the file system keeps none; no answer where it could
// not be read.
std::optional<QByteArray> AccessListOf(int fd)
{
#ifdef Q_OS_LINUX
    const auto none = [] { return errno == ENODATA || errno == EOPNOTSUPP; };
    // The list may grow between the two calls: asked again until it fits.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, kAccessListAttribute, nullptr, 0);
        if (size < 0)
            return none() ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
        QByteArray list(size, '\0');
        const ssize_t got = ::fgetxattr(fd, kAccessListAttribute, list.data(), size_t(list.size()));
        if (got >= 0)
            return list.first(got);
        if (none())
            return QByteArray();
        if (errno != ERANGE)
            return std::nullopt;
    }
    return std::nullopt;
#else
    Q_UNUSED(fd)
    return QByteArray();
#endif
}

} // namespace

std::optional<FileAttributes> AttributesOf(int fd, const struct stat& status)
{
    std::optional<QByteArray> accessList = AccessListOf(fd);
    if (!accessList)
        return std::nullopt;
    return FileAttributes{unsigned(status.st_mode & 0777), unsigned(status.st_uid), unsigned(status.st_gid),
                          std::move(*accessList)};
}

bool GiveAttributes(int fd, const FileAttributes& kept)
{
    // Owner first: the bits and the list are then set on the file as it will stay. The umask has reduced
    // the bits at creation, so they are set again.
    return KeepOwnerAndGroup(fd, kept) && ::fchmod(fd, mode_t(kept.permissions)) == 0 &&
           KeepAccessList(fd, kept.accessList);
}

} // namespace prefs

#endif
