#include "TemporaryFile.h"

#ifdef Q_OS_UNIX

#include "Descriptors.h"

#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>

namespace prefs {

namespace {

using namespace posix;

bool& unnamedTemporariesAllowed()
{
    static bool allowed = true;
    return allowed;
}

QByteArray TemporaryNameFor(const QByteArray& name)
{
    const QByteArray hex = QByteArray::number(QRandomGenerator::global()->generate(), 16);
    return name + '.' + hex.rightJustified(8, '0') + ".tmp";
}

// Whether `fileName` is a temporary file that a save of `name` makes: "<name>.<1 to 8 hex digits>.tmp".
bool IsTemporaryNameOf(QByteArrayView fileName, QByteArrayView name)
{
    constexpr QByteArrayView suffix = ".tmp";
    if (!fileName.startsWith(name) || !fileName.endsWith(suffix))
        return false;
    QByteArrayView middle = fileName.sliced(name.size());
    if (!middle.startsWith('.') || middle.size() < 1 + suffix.size())
        return false;
    const QByteArrayView hex = middle.sliced(1, middle.size() - 1 - suffix.size());
    return !hex.isEmpty() && hex.size() <= 8 && std::all_of(hex.begin(), hex.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

// A file that a killed save left is removed; one that a running save holds locked, or anything that is not
// a plain file, is left alone. The name is checked again after the lock, so that a file moved there
// meanwhile is not removed in its place.
void RemoveIfAbandoned(int folder, const char* name)
{
    struct stat seen;
    if (::fstatat(folder, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode))
        return;
    const Descriptor file(OpenAt(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened;
    if (!file.valid() || ::fstat(file.get(), &opened) != 0 || !SameFile(seen, opened))
        return;
    if (TryLock(file.get()) != Lock::Taken)
        return;
    struct stat now;
    if (::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, opened))
        ::unlinkat(folder, name, 0);
}

void RemoveAbandonedTemporaries(int folder, const QByteArray& name)
{
    const int listing = OpenFolderAt(folder, ".");
    if (listing < 0)
        return;
    DIR* entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return;
    }
    QList<QByteArray> abandoned;
    while (const dirent* entry = ::readdir(entries)) {
        if (IsTemporaryNameOf(entry->d_name, name))
            abandoned.append(entry->d_name);
    }
    ::closedir(entries);
    for (const QByteArray& temporary : std::as_const(abandoned))
        RemoveIfAbandoned(folder, temporary.constData());
}

// The new file of one replacement, beside the name in the same folder. Unnamed, it is linked in under a
// temporary name only once it is complete; named, it has that name from the start. Either way it is locked
// before anyone else can find it under that name, and removed again unless it took the name.
class Temporary
{
public:
    enum class Naming
    {
        Unnamed,
        Named
    };
    enum class Outcome
    {
        Done,
        Failed,
        // The unnamed file cannot be given a name here: a named one may still do.
        CannotLink
    };

    Temporary(int folder, const QByteArray& name, Naming naming, mode_t mode) : m_folder(folder), m_name(name)
    {
        if (naming == Naming::Named)
            createNamed(mode);
        else
            createUnnamed(mode);
    }
    ~Temporary()
    {
        if (!m_done && !m_temporaryName.isEmpty())
            ::unlinkat(m_folder, m_temporaryName.constData(), 0);
    }
    Q_DISABLE_COPY_MOVE(Temporary)

    bool created() const { return m_file.valid(); }

    bool fill(QByteArrayView text, const std::optional<FileAttributes>& replaced)
    {
        if (replaced) {
            // Set before the bits, which a change of owner may clear.
            if (!keepOwnerAndGroup(*replaced))
                return false;
            // The umask has reduced the old file's bits at creation.
            if (::fchmod(m_file.get(), mode_t(replaced->permissions)) != 0)
                return false;
        }
        return WriteAll(m_file.get(), text) && Sync(m_file.get());
    }

    Outcome commit()
    {
        if (m_temporaryName.isEmpty()) {
            if (const Outcome linked = link(); linked != Outcome::Done)
                return linked;
        }
        // Renamed while still locked: the file is never found unlocked under its temporary name.
        if (::renameat(m_folder, m_temporaryName.constData(), m_folder, m_name.constData()) != 0)
            return Outcome::Failed;
        m_done = true;
        return Outcome::Done;
    }

private:
    // The owner is kept only where the program may give files away (as root), else the file is the
    // program's, as a new one would be; the group is still kept where the program is in it. Neither is a
    // failure when refused, also where the ids have no meaning here (a user namespace).
    bool keepOwnerAndGroup(const FileAttributes& replaced)
    {
        const auto refused = [] { return errno == EPERM || errno == EINVAL; };
        struct stat made;
        if (::fstat(m_file.get(), &made) != 0)
            return false;
        if (made.st_uid == replaced.owner && made.st_gid == replaced.group)
            return true;
        if (::fchown(m_file.get(), uid_t(replaced.owner), gid_t(replaced.group)) == 0)
            return true;
        if (!refused())
            return false;
        if (made.st_gid == replaced.group || ::fchown(m_file.get(), uid_t(-1), gid_t(replaced.group)) == 0)
            return true;
        return refused();
    }

    void createUnnamed(mode_t mode)
    {
#ifdef O_TMPFILE
        if (!unnamedTemporariesAllowed())
            return;
        m_file.reset(OpenAt(m_folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (m_file.valid())
            TryLock(m_file.get());
#else
        Q_UNUSED(mode)
#endif
    }

    void createNamed(mode_t mode)
    {
        for (int attempt = 0; attempt < 16; ++attempt) {
            // O_EXCL fails on anything already standing under the chosen name, a link included.
            const QByteArray temporary = TemporaryNameFor(m_name);
            Descriptor file(OpenAt(m_folder, temporary.constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (!file.valid() && errno != EEXIST)
                return;
            if (!file.valid())
                continue;
            // Another save may have found it in the moment before the lock and taken it for abandoned: that
            // save removes it, and another name is tried.
            struct stat status;
            if (TryLock(file.get()) != Lock::HeldByAnother && ::fstat(file.get(), &status) == 0 &&
                status.st_nlink > 0) {
                m_file.reset(file.release());
                m_temporaryName = temporary;
                return;
            }
        }
    }

    Outcome link()
    {
        // Through /proc, which links an unnamed file for anyone who holds it open.
        const QByteArray open = "/proc/self/fd/" + QByteArray::number(m_file.get());
        for (int attempt = 0; attempt < 16; ++attempt) {
            const QByteArray temporary = TemporaryNameFor(m_name);
            if (::linkat(AT_FDCWD, open.constData(), m_folder, temporary.constData(), AT_SYMLINK_FOLLOW) ==
                0) {
                m_temporaryName = temporary;
                return Outcome::Done;
            }
            if (errno != EEXIST)
                return Outcome::CannotLink;
        }
        return Outcome::Failed;
    }

    int m_folder;
    QByteArray m_name;
    Descriptor m_file;
    QByteArray m_temporaryName;
    bool m_done = false;
};

} // namespace

void SetUnnamedTemporariesForTesting(bool allowed)
{
    unnamedTemporariesAllowed() = allowed;
}

bool ReplaceThroughTemporary(int folder, const QByteArray& name, QByteArrayView text,
                             const std::optional<FileAttributes>& replaced)
{
    const mode_t mode = replaced ? mode_t(replaced->permissions) : 0666;
    // Unnamed first, where the system has it: a kill while it is written leaves nothing behind at all.
    for (const auto naming : {Temporary::Naming::Unnamed, Temporary::Naming::Named}) {
        Temporary temporary(folder, name, naming, mode);
        if (!temporary.created())
            continue;
        if (!temporary.fill(text, replaced))
            return false;
        switch (temporary.commit()) {
        case Temporary::Outcome::Done:
            // The rename itself reaches the disk with the folder; a failure there no longer loses anything.
            Sync(folder);
            RemoveAbandonedTemporaries(folder, name);
            return true;
        case Temporary::Outcome::Failed:
            return false;
        case Temporary::Outcome::CannotLink:
            continue;
        }
    }
    return false;
}

} // namespace prefs

#else

namespace prefs {

void SetUnnamedTemporariesForTesting(bool) {}

} // namespace prefs

#endif
