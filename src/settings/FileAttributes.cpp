#include "FileAttributes.h"

#ifdef Q_OS_UNIX

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <array>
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

// The owner and group, where the program may give them. False only where giving them failed for another
// reason than the system's refusal (EPERM) to let this user give the file away. The ids come from fstat, so
// each is mapped here or is the overflow id, which is given only where it is mapped as well.
bool GiveOwnerAndGroup(int fd, const FileAttributes& kept)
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
    if (errno != EPERM)
        return false;
    // A user who may not give the file away may still give it a group of their own.
    if (made.st_gid == group || ::fchown(fd, uid_t(-1), group) == 0)
        return true;
    return errno == EPERM;
}

// The bits with the group's cut to what everybody else has: a group that the file could not keep is not the
// one its bits were meant for.
mode_t BitsWithoutGroupGain(mode_t bits)
{
    return (bits & ~mode_t(070)) | (bits & 070 & ((bits & 07) << 3));
}

#ifdef Q_OS_LINUX

constexpr QByteArrayView kPosixAccessList = "system.posix_acl_access";
constexpr std::array<const char*, 3> kAccessLists = {kPosixAccessList.data(), "system.nfs4_acl",
                                                     "system.cifs_acl"};
// Linux's largest attribute value, and its longest list of attribute names.
constexpr qsizetype kLargestAttribute = 64 * 1024;

bool IsAccessList(QByteArrayView name)
{
    return std::any_of(kAccessLists.begin(), kAccessLists.end(),
                       [name](const char* list) { return name == list; });
}

bool HasPosixList(const QList<ExtendedAttribute>& attributes)
{
    return std::any_of(attributes.begin(), attributes.end(),
                       [](const ExtendedAttribute& attribute) { return attribute.name == kPosixAccessList; });
}

// A POSIX list with the owning group's entry cut to what everybody else has. The list is a version, then
// entries of a tag, rights and an id (2, 2 and 4 bytes), little-endian.
QByteArray ListWithoutGroupGain(QByteArray list)
{
    constexpr qsizetype header = 4, entrySize = 8;
    constexpr quint16 groupObject = 0x04, other = 0x20;
    const auto entryAt = [&list](qsizetype entry) { return list.data() + header + entry * entrySize; };
    const qsizetype entries = (list.size() - header) / entrySize;
    quint16 othersRights = 0;
    for (qsizetype entry = 0; entry < entries; ++entry) {
        if (qFromLittleEndian<quint16>(entryAt(entry)) == other)
            othersRights = qFromLittleEndian<quint16>(entryAt(entry) + 2);
    }
    for (qsizetype entry = 0; entry < entries; ++entry) {
        if (qFromLittleEndian<quint16>(entryAt(entry)) == groupObject)
            qToLittleEndian<quint16>(qFromLittleEndian<quint16>(entryAt(entry) + 2) & othersRights,
                                     entryAt(entry) + 2);
    }
    return list;
}

// The access lists, asked for by name, and the user's own attributes, found in the listing; none where an
// access list could not be read.
std::optional<QList<ExtendedAttribute>> ExtendedAttributesOf(int fd)
{
    QByteArray buffer(kLargestAttribute, Qt::Uninitialized);
    const auto read = [fd, &buffer](const char* name) {
        return ::fgetxattr(fd, name, buffer.data(), size_t(buffer.size()));
    };
    QList<ExtendedAttribute> kept;
    for (const char* name : kAccessLists) {
        const ssize_t size = read(name);
        if (size >= 0)
            kept.append({name, buffer.first(size)});
        else if (errno != ENODATA && errno != EOPNOTSUPP)
            return std::nullopt;
    }
    // A user attribute that cannot be listed or read is not kept, and does not stop the save.
    const ssize_t listed = ::flistxattr(fd, buffer.data(), size_t(buffer.size()));
    if (listed <= 0)
        return kept;
    const QList<QByteArray> names = buffer.first(listed).split('\0');
    for (const QByteArray& name : names) {
        if (!name.startsWith("user."))
            continue;
        const ssize_t size = read(name.constData());
        if (size >= 0)
            kept.append({name, buffer.first(size)});
    }
    return kept;
}

// Setting a POSIX list sets the bits from it. A list that the folder's default gave the new file would let
// its users in once the bits are given, so it goes; where the new file has none, nothing is removed, also on
// a file system that refuses every change of attributes.
bool GiveAccessList(int fd, const QList<ExtendedAttribute>& kept, bool groupStays)
{
    for (const ExtendedAttribute& attribute : kept) {
        if (!IsAccessList(attribute.name))
            continue;
        const QByteArray list = attribute.name == kPosixAccessList && !groupStays
                                    ? ListWithoutGroupGain(attribute.value)
                                    : attribute.value;
        if (::fsetxattr(fd, attribute.name.constData(), list.constData(), size_t(list.size()), 0) != 0)
            return false;
    }
    if (HasPosixList(kept))
        return true;
    if (::fgetxattr(fd, kPosixAccessList.data(), nullptr, 0) < 0 && (errno == ENODATA || errno == EOPNOTSUPP))
        return true;
    return ::fremovexattr(fd, kPosixAccessList.data()) == 0 || errno == ENODATA;
}

// A user attribute that is refused is left out.
void GiveUserAttributes(int fd, const QList<ExtendedAttribute>& kept)
{
    for (const ExtendedAttribute& attribute : kept) {
        if (!IsAccessList(attribute.name))
            ::fsetxattr(fd, attribute.name.constData(), attribute.value.constData(),
                        size_t(attribute.value.size()), 0);
    }
}

#else

std::optional<QList<ExtendedAttribute>> ExtendedAttributesOf(int)
{
    return QList<ExtendedAttribute>();
}

bool HasPosixList(const QList<ExtendedAttribute>&)
{
    return false;
}

bool GiveAccessList(int, const QList<ExtendedAttribute>& kept, bool)
{
    return kept.isEmpty();
}

void GiveUserAttributes(int, const QList<ExtendedAttribute>&) {}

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

bool GiveAttributes(int fd, const FileAttributes& kept, const std::function<void(FileStep)>& after)
{
    // While the file is its owner's alone, it can change hands and group without letting anyone in. The
    // access list comes before the bits: the bits would otherwise widen a list's mask, or the group's rights,
    // before the list narrows them again.
    struct stat given;
    if (!GiveOwnerAndGroup(fd, kept) || ::fstat(fd, &given) != 0)
        return false;
    after(FileStep::OwnerGiven);
    const bool groupStays = given.st_gid == kept.group;
    if (!GiveAccessList(fd, kept.extended, groupStays))
        return false;
    after(FileStep::AccessListGiven);
    GiveUserAttributes(fd, kept.extended);
    // A POSIX list holds the owning group's rights itself; the group bits are its mask.
    const mode_t bits = groupStays || HasPosixList(kept.extended)
                            ? mode_t(kept.permissions)
                            : BitsWithoutGroupGain(mode_t(kept.permissions));
    if (::fchmod(fd, bits) != 0)
        return false;
    after(FileStep::BitsGiven);
    return true;
}

} // namespace prefs

#endif
