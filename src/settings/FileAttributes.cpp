#include "FileAttributes.h"

#ifdef Q_OS_UNIX

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <sys/xattr.h>
#endif

namespace prefs {

namespace {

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

#ifdef Q_OS_LINUX

constexpr QByteArrayView kPosixAccessList = "system.posix_acl_access";

bool IsAccessList(QByteArrayView name)
{
    return name == kPosixAccessList || name == "system.nfs4_acl" || name == "system.cifs_acl";
}

bool IsKept(QByteArrayView name)
{
    return IsAccessList(name) || name.startsWith("user.");
}

// What `read` gives, asked first for its size and then again until it fits: it may grow in between. None
// where it fails.
template <typename Read> std::optional<QByteArray> ReadGrowing(Read read)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = read(nullptr, 0);
        if (size <= 0)
            return size == 0 ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
        QByteArray bytes(size, '\0');
        const ssize_t got = read(bytes.data(), size_t(bytes.size()));
        if (got >= 0)
            return bytes.first(got);
        if (errno != ERANGE)
            return std::nullopt;
    }
    return std::nullopt;
}

// The attributes that a replacement keeps; none where an access list could not be read.
std::optional<QList<ExtendedAttribute>> ExtendedAttributesOf(int fd)
{
    const std::optional<QByteArray> names =
        ReadGrowing([fd](char* buffer, size_t size) { return ::flistxattr(fd, buffer, size); });
    if (!names)
        return errno == EOPNOTSUPP ? std::optional<QList<ExtendedAttribute>>(QList<ExtendedAttribute>())
                                   : std::nullopt;
    QList<ExtendedAttribute> kept;
    for (const QByteArray& name : names->split('\0')) {
        if (!IsKept(name))
            continue;
        const std::optional<QByteArray> value = ReadGrowing([fd, &name](char* buffer, size_t size) {
            return ::fgetxattr(fd, name.constData(), buffer, size);
        });
        if (value)
            kept.append({name, *value});
        // One gone meanwhile has nothing to keep; a user attribute that cannot be read does not stop the
        // save, an access list does.
        else if (IsAccessList(name) && errno != ENODATA)
            return std::nullopt;
    }
    return kept;
}

// Setting a POSIX list sets the bits from it; removing one that the folder's default list gave the new file
// leaves the bits as they are.
bool KeepExtendedAttributes(int fd, const QList<ExtendedAttribute>& kept)
{
    // A user attribute that is refused is left out; an access list that is refused fails the save.
    for (const ExtendedAttribute& attribute : kept) {
        if (::fsetxattr(fd, attribute.name.constData(), attribute.value.constData(),
                        size_t(attribute.value.size()), 0) != 0 &&
            IsAccessList(attribute.name))
            return false;
    }
    const bool hadPosixList = std::any_of(kept.begin(), kept.end(), [](const ExtendedAttribute& attribute) {
        return attribute.name == kPosixAccessList;
    });
    return hadPosixList || ::fremovexattr(fd, kPosixAccessList.data()) == 0 || errno == ENODATA ||
           errno == EOPNOTSUPP;
}

#else

std::optional<QList<ExtendedAttribute>> ExtendedAttributesOf(int)
{
    return QList<ExtendedAttribute>();
}

bool KeepExtendedAttributes(int, const QList<ExtendedAttribute>& kept)
{
    return kept.isEmpty();
}

#endif

} // namespace

std::optional<FileAttributes> AttributesOf(int fd, const struct stat& status)
{
    std::optional<QList<ExtendedAttribute>> extended = ExtendedAttributesOf(fd);
    if (!extended)
        return std::nullopt;
    return FileAttributes{unsigned(status.st_mode & 0777), unsigned(status.st_uid), unsigned(status.st_gid),
                          std::move(*extended)};
}

bool GiveAttributes(int fd, const FileAttributes& kept)
{
    // Owner first: the bits and the attributes are then set on the file as it will stay. The umask has
    // reduced the bits at creation, so they are set again; a POSIX access list then sets them once more.
    return KeepOwnerAndGroup(fd, kept) && ::fchmod(fd, mode_t(kept.permissions)) == 0 &&
           KeepExtendedAttributes(fd, kept.extended);
}

} // namespace prefs

#endif
