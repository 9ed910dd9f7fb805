#include "TemporaryFile.h"

#ifdef Q_OS_UNIX

#include "Descriptors.h"
#include "FileSteps.h"

#include <QCryptographicHash>
#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>

namespace prefs {

namespace {

using namespace posix;

bool IsLowerHex(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The names of one file's temporaries. Where it fits the folder's longest name: "<name>.<8 hex>.tmp" (older
// builds wrote fewer digits, which are still recognised). Where it does not: the start of the name, a dot,
// 16 hex digits of the whole name's hash, a "-" and 8 hex digits, then ".tmp". The random digits stand
// after a "." in the one form and after a "-" in the other, so no name fits both forms, and the hash keeps
// two long names that start alike apart.
class TemporaryNames
{
public:
    TemporaryNames(int folder, const QByteArray& name) : m_stem(name)
    {
        const long folderLongest = ::fpathconf(folder, _PC_NAME_MAX);
        const qsizetype longest = folderLongest > 0 ? qsizetype(folderLongest) : NAME_MAX;
        if (name.size() + qsizetype(qstrlen(".01234567.tmp")) <= longest)
            return;
        const QByteArray hash = QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex().first(16);
        qsizetype kept =
            qBound(qsizetype(0), longest - qsizetype(qstrlen(".0123456789abcdef-01234567.tmp")), name.size());
        // Cut before a whole UTF-8 character: file systems that take only valid UTF-8 names refuse half of
        // one.
        while (kept > 0 && kept < name.size() && (uchar(name[kept]) & 0xC0) == 0x80)
            --kept;
        m_stem = name.first(kept) + '.' + hash;
        m_separator = '-';
    }

    QByteArray random() const
    {
        const QByteArray hex = QByteArray::number(QRandomGenerator::global()->generate(), 16);
        return m_stem + m_separator + hex.rightJustified(8, '0') + ".tmp";
    }

    bool matches(QByteArrayView fileName) const
    {
        constexpr QByteArrayView suffix = ".tmp";
        // At least the separator and one digit between the stem and the suffix.
        if (fileName.size() < m_stem.size() + 2 + suffix.size() || !fileName.startsWith(m_stem) ||
            !fileName.endsWith(suffix))
            return false;
        const QByteArrayView middle = fileName.sliced(m_stem.size()).chopped(suffix.size());
        if (middle.front() != m_separator)
            return false;
        const QByteArrayView hex = middle.sliced(1);
        const bool lengthFits = m_separator == '.' ? hex.size() <= 8 : hex.size() == 8;
        return lengthFits && IsLowerHex(hex);
    }

private:
    QByteArray m_stem;
    char m_separator = '.';
};

// A file that a killed save left is removed; anything else is left alone: what is not a plain file, what
// has another name too (the file is somebody's, not a leftover), and what a running save holds locked.
// The name is checked again after the lock, so that a file moved there meanwhile is rarely removed in its
// place; a move in the instant between that check and the removal is not caught.
void RemoveIfAbandoned(int folder, const char* name)
{
    const auto leftover = [](const struct stat& status) {
        return S_ISREG(status.st_mode) && status.st_nlink == 1;
    };
    struct stat seen;
    if (::fstatat(folder, name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || !leftover(seen))
        return;
    // Opened for writing where it may be: where locks are kept on a server (NFS), an exclusive lock takes a
    // file open for writing.
    constexpr int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    Descriptor file(OpenAt(folder, name, O_RDWR | flags));
    if (!file.valid())
        file.reset(OpenAt(folder, name, O_RDONLY | flags));
    struct stat opened;
    if (!file.valid() || ::fstat(file.get(), &opened) != 0 || !SameFile(seen, opened) || !leftover(opened))
        return;
    if (TryLock(file.get()) != Lock::Taken)
        return;
    struct stat now;
    if (::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, opened))
        ::unlinkat(folder, name, 0);
}

// `listing` is the folder opened for reading; the listing takes it over.
void RemoveAbandonedTemporaries(int folder, Descriptor& listing, const TemporaryNames& names)
{
    DIR* entries = ::fdopendir(listing.get());
    if (!entries)
        return;
    listing.release();
    QList<QByteArray> abandoned;
    while (const dirent* entry = ::readdir(entries)) {
        if (names.matches(entry->d_name))
            abandoned.append(entry->d_name);
    }
    ::closedir(entries);
    for (const QByteArray& temporary : std::as_const(abandoned))
        RemoveIfAbandoned(folder, temporary.constData());
}

// The new file of one replacement, beside the name in the same folder, locked from the moment it is made
// until it has taken the name, and removed again unless it took the name.
class Temporary
{
public:
    Temporary(int folder, const QByteArray& name, const TemporaryNames& names, mode_t mode)
        : m_folder(folder), m_name(name)
    {
        for (int attempt = 0; attempt < 16; ++attempt) {
            // O_EXCL fails on anything already standing under the chosen name, a link included.
            const QByteArray temporary = names.random();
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
    ~Temporary()
    {
        if (!m_done && created())
            ::unlinkat(m_folder, m_temporaryName.constData(), 0);
    }
    Q_DISABLE_COPY_MOVE(Temporary)

    bool created() const { return m_file.valid(); }

    bool fill(QByteArrayView text, const std::optional<FileAttributes>& replaced)
    {
        const auto after = [this](FileStep step) { RunFileStepHook(step, m_folder, m_temporaryName); };
        after(FileStep::Created);
        if (replaced && !GiveAttributes(m_file.get(), *replaced, after))
            return false;
        return WriteAll(m_file.get(), text) && Sync(m_file.get());
    }

    // Renamed while still locked: the file is never found unlocked under its temporary name.
    bool commit()
    {
        RunFileStepHook(FileStep::Rename, m_folder, m_name);
        m_done = ::renameat(m_folder, m_temporaryName.constData(), m_folder, m_name.constData()) == 0;
        return m_done;
    }

private:
    int m_folder;
    QByteArray m_name;
    Descriptor m_file;
    QByteArray m_temporaryName;
    bool m_done = false;
};

} // namespace

bool ReplaceThroughTemporary(int folder, const QByteArray& name, QByteArrayView text,
                             const std::optional<FileAttributes>& replaced)
{
    const TemporaryNames names(folder, name);
    {
        // A replacement is born its owner's alone and gets the old file's rights once it has its owner and
        // group; a new file is born as it stays, with the default rights.
        Temporary temporary(folder, name, names, replaced ? 0600 : 0666);
        if (!temporary.created() || !temporary.fill(text, replaced) || !temporary.commit())
            return false;
    }
    // The rename itself reaches the disk with the folder; a failure there no longer loses anything. Both
    // steps need a folder the user may read: in one that may only be searched, they are left out.
    Descriptor readable(OpenFolderForReading(folder));
    if (readable.valid()) {
        Sync(readable.get());
        RemoveAbandonedTemporaries(folder, readable, names);
    }
    return true;
}

} // namespace prefs

#endif
