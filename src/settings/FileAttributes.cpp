#include "FileAttributes.h"

#ifdef Q_OS_UNIX

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <linux/magic.h>
#include <sys/vfs.h>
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

// A refusal to let this user give the file to that owner or group. The ids come from fstat, so each is mapped
// here or is the overflow id, which is given only where it is mapped as well; EINVAL is what an NFSv4 server
// answers where it cannot name the id on its side.
bool Refused()
{
    return errno == EPERM || errno == EINVAL;
}

// The owner and group, where the program may give them. False only where giving them failed otherwise.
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
    if (!Refused())
        return false;
    // A user who may not give the file away may still give it a group of their own.
    if (made.st_gid == group || ::fchown(fd, uid_t(-1), group) == 0)
        return true;
    return Refused();
}

constexpr QByteArrayView kPosixAccessList = "system.posix_acl_access";
constexpr QByteArrayView kNfsAccessList = "system.nfs4_acl";
constexpr QByteArrayView kSmbAccessList = "system.cifs_acl";

bool IsAccessList(QByteArrayView name)
{
    return name == kPosixAccessList || name == kNfsAccessList || name == kSmbAccessList;
}

// A POSIX access list as the system keeps it: a version, then one entry per tag (and id), each a tag, its
// rights and an id, of 2, 2 and 4 bytes, little-endian.
class PosixList
{
public:
    enum Tag : quint16
    {
        GroupObject = 0x04,
        NamedGroup = 0x08,
        Mask = 0x10,
        Other = 0x20
    };

    explicit PosixList(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    const QByteArray& bytes() const { return m_bytes; }

    // The rights of the entry with that tag (and id, for a named group); none where there is no such entry.
    std::optional<quint16> rights(Tag tag, quint32 id = 0) const
    {
        for (qsizetype entry = kHeader; entry + kEntry <= m_bytes.size(); entry += kEntry) {
            const char* at = m_bytes.constData() + entry;
            if (qFromLittleEndian<quint16>(at) == tag &&
                (tag != NamedGroup || qFromLittleEndian<quint32>(at + 4) == id))
                return qFromLittleEndian<quint16>(at + 2);
        }
        return std::nullopt;
    }

    void setRights(Tag tag, quint16 rights)
    {
        for (qsizetype entry = kHeader; entry + kEntry <= m_bytes.size(); entry += kEntry) {
            if (qFromLittleEndian<quint16>(m_bytes.constData() + entry) == tag)
                qToLittleEndian<quint16>(rights, m_bytes.data() + entry + 2);
        }
    }

private:
    static constexpr qsizetype kHeader = 4, kEntry = 8;
    QByteArray m_bytes;
};

// What a file whose group cannot stay is given. Two sets of people change places: the members of the new
// group, who had what everybody else had (or what a named entry of their group gave them), and the members
// of the old group, who now count as everybody else. Each gets no more than both had. None where the file
// has a list that is not a POSIX one: its entries are the file system's to read, so the new group could be
// given the old group's rights.
std::optional<FileAttributes> WithoutGroupGain(FileAttributes kept, gid_t newGroup)
{
    const auto list =
        std::find_if(kept.extended.begin(), kept.extended.end(),
                     [](const ExtendedAttribute& attribute) { return IsAccessList(attribute.name); });
    if (list == kept.extended.end()) {
        const unsigned both = (kept.permissions >> 3) & kept.permissions & 07;
        kept.permissions = (kept.permissions & 0700) | both << 3 | both;
        return kept;
    }
    if (list->name != kPosixAccessList)
        return std::nullopt;
    PosixList posix(list->value);
    const quint16 groupRights = posix.rights(PosixList::GroupObject).value_or(0);
    const quint16 oldGroup = groupRights & posix.rights(PosixList::Mask).value_or(07);
    const quint16 others = posix.rights(PosixList::Other).value_or(0);
    posix.setRights(PosixList::GroupObject,
                    groupRights & posix.rights(PosixList::NamedGroup, newGroup).value_or(others));
    posix.setRights(PosixList::Other, others & oldGroup);
    list->value = posix.bytes();
    // The group bits are the list's mask, which stays; the other bits are its entry for everybody else.
    kept.permissions = (kept.permissions & ~07u) | (others & oldGroup);
    return kept;
}

#ifdef Q_OS_LINUX

// Linux's largest attribute value, and its longest list of attribute names.
constexpr qsizetype kLargestAttribute = 64 * 1024;

// The access lists that the file's file system may keep: a POSIX one anywhere, NFSv4's on NFS and SMB's on
// SMB. Each is asked for by name, since a file system may keep one that it does not list (the SMB client
// never lists its own), and only where it belongs, since another (FUSE) may refuse a name it does not know.
QList<QByteArrayView> AccessListsOf(int fd)
{
    QList<QByteArrayView> names{kPosixAccessList};
    struct statfs fileSystem;
    if (::fstatfs(fd, &fileSystem) != 0)
        return names;
    const auto type = quint32(fileSystem.f_type);
    if (type == quint32(NFS_SUPER_MAGIC))
        names.append(kNfsAccessList);
    if (type == quint32(CIFS_SUPER_MAGIC) || type == quint32(SMB2_SUPER_MAGIC))
        names.append(kSmbAccessList);
    return names;
}

// The access lists and the user's own attributes, found in the listing; none where an access list could
// not be read.
std::optional<QList<ExtendedAttribute>> ExtendedAttributesOf(int fd)
{
    QByteArray buffer(kLargestAttribute, Qt::Uninitialized);
    const auto read = [fd, &buffer](const char* name) {
        return ::fgetxattr(fd, name, buffer.data(), size_t(buffer.size()));
    };
    QList<ExtendedAttribute> kept;
    for (const QByteArrayView name : AccessListsOf(fd)) {
        const ssize_t size = read(name.data());
        if (size >= 0)
            kept.append({name.toByteArray(), buffer.first(size)});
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

bool HasPosixList(const QList<ExtendedAttribute>& attributes)
{
    return std::any_of(attributes.begin(), attributes.end(),
                       [](const ExtendedAttribute& attribute) { return attribute.name == kPosixAccessList; });
}

// Setting a POSIX list sets the bits from it. A list that the folder's default gave the new file would let
// its users in once the bits are given, so it goes; where the new file has none, nothing is removed, also on
// a file system that refuses every change of attributes.
bool GiveAccessList(int fd, const QList<ExtendedAttribute>& kept)
{
    for (const ExtendedAttribute& attribute : kept) {
        if (IsAccessList(attribute.name) &&
            ::fsetxattr(fd, attribute.name.constData(), attribute.value.constData(),
                        size_t(attribute.value.size()), 0) != 0)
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

bool GiveAccessList(int, const QList<ExtendedAttribute>& kept)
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
    struct stat made;
    if (!GiveOwnerAndGroup(fd, kept) || ::fstat(fd, &made) != 0)
        return false;
    after(FileStep::OwnerGiven);
    const std::optional<FileAttributes> given =
        made.st_gid == kept.group ? kept : WithoutGroupGain(kept, made.st_gid);
    if (!given || !GiveAccessList(fd, given->extended))
        return false;
    after(FileStep::AccessListGiven);
    GiveUserAttributes(fd, given->extended);
    if (::fchmod(fd, mode_t(given->permissions)) != 0)
        return false;
    after(FileStep::BitsGiven);
    return true;
}

} // namespace prefs

#endif
