#include "FileInFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QSaveFile>
#endif

namespace prefs {

namespace {

std::function<void(FileStep, const QString&)>& fileStepHook()
{
    static std::function<void(FileStep, const QString&)> hook;
    return hook;
}

void RunFileStepHook(FileStep step, const QString& path)
{
    if (fileStepHook())
        fileStepHook()(step, path);
}

bool& unnamedTemporariesAllowed()
{
    static bool allowed = true;
    return allowed;
}

#ifdef Q_OS_UNIX

// Closes the descriptor when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Q_DISABLE_COPY_MOVE(Descriptor)

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

int OpenAt(int folder, const char* name, int flags, mode_t mode = 0)
{
    int fd = -1;
    do {
        fd = ::openat(folder, name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int OpenFolderAt(int folder, const char* path)
{
    return OpenAt(folder, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

std::optional<QByteArray> ReadAll(int fd)
{
    QByteArray text;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return text;
        text.append(chunk, got);
    }
}

bool WriteAll(int fd, QByteArrayView text)
{
    while (!text.isEmpty()) {
        const ssize_t written = ::write(fd, text.data(), size_t(text.size()));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        text = text.sliced(written);
    }
    return true;
}

bool Sync(int fd)
{
    int result = -1;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool SameFile(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// A save holds this lock on its temporary file until the file has taken the name, so that a later save
// tells a file that is still being written from one that a killed save left behind. A lock is advisory
// and held per open file, so it also tells apart two saves of the same process.
enum class Lock
{
    Taken,
    HeldByAnother,
    // The file system keeps no such locks: nothing can be told apart, so nothing is removed.
    Unavailable
};

Lock TryLock(int fd)
{
    int result = -1;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return Lock::Taken;
    return errno == EWOULDBLOCK ? Lock::HeldByAnother : Lock::Unavailable;
}

QByteArray TemporaryNameFor(const QByteArray& name)
{
    const QByteArray hex = QByteArray::number(QRandomGenerator::global()->generate(), 16);
    return name + '.' + hex.rightJustified(8, '0') + ".tmp";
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

    bool fill(QByteArrayView text, const std::optional<FileInFolder::Attributes>& replaced)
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
    bool keepOwnerAndGroup(const FileInFolder::Attributes& replaced)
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

#endif

} // namespace

void SetFileStepHookForTesting(std::function<void(FileStep step, const QString& path)> hook)
{
    fileStepHook() = std::move(hook);
}

void SetUnnamedTemporariesForTesting(bool allowed)
{
    unnamedTemporariesAllowed() = allowed;
}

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

#ifdef Q_OS_UNIX

FileInFolder::FileInFolder(const QString& path)
    : m_path(path), m_folderPath(QFileInfo(path).absolutePath()),
      m_name(QFile::encodeName(QFileInfo(path).fileName()))
{
    m_folder = OpenFolderAt(AT_FDCWD, QFile::encodeName(m_folderPath).constData());
    if (m_folder >= 0)
        lookAtName();
}

FileInFolder::~FileInFolder()
{
    if (m_folder >= 0)
        ::close(m_folder);
}

void FileInFolder::lookAtName()
{
    // As many links as the system itself follows in one path.
    constexpr int mostLinks = 40;
    for (int links = 0; links <= mostLinks; ++links) {
        struct stat status;
        if (::fstatat(m_folder, m_name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            // Only a name that is not there is free: a link that leads nowhere still takes it, and a look
            // that failed otherwise must not let a new file replace what stands there unseen.
            m_kind = links == 0 && errno == ENOENT ? Kind::Nothing : Kind::Other;
            return;
        }
        if (S_ISREG(status.st_mode)) {
            m_kind = Kind::PlainFile;
            return;
        }
        m_kind = Kind::Other;
        if (!S_ISLNK(status.st_mode) || !mayFollowLink(status.st_uid) || !followLink())
            return;
    }
    m_kind = Kind::Other;
}

// The system's own rule for links in a folder that everyone may write to and where only owners may remove
// (/tmp, say): it follows only a link of the one who follows it or of the folder's owner, so that nobody
// can lead another user's program elsewhere with a link of their own. Links are followed by hand here,
// so the rule is kept by hand too.
bool FileInFolder::mayFollowLink(unsigned linkOwner) const
{
    struct stat folder;
    if (::fstat(m_folder, &folder) != 0)
        return false;
    const bool sharedSticky = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return !sharedSticky || linkOwner == ::geteuid() || linkOwner == folder.st_uid;
}

// Moves to where the link at the name leads: the folder of its target, opened relative to the link's own
// folder, and the target's last name.
bool FileInFolder::followLink()
{
    char target[4096];
    const ssize_t size = ::readlinkat(m_folder, m_name.constData(), target, sizeof target);
    if (size <= 0 || size_t(size) >= sizeof target)
        return false;
    const QByteArray link(target, size);
    const qsizetype slash = link.lastIndexOf('/');
    const QByteArray name = link.sliced(slash + 1);
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    if (slash >= 0) {
        const QByteArray folderPart = slash == 0 ? QByteArray("/") : link.first(slash);
        const int folder = OpenFolderAt(m_folder, folderPart.constData());
        if (folder < 0)
            return false;
        ::close(m_folder);
        m_folder = folder;
        m_folderPath = QDir::cleanPath(QDir(m_folderPath).filePath(QFile::decodeName(folderPart)));
    }
    m_name = name;
    m_path = QDir(m_folderPath).filePath(QFile::decodeName(m_name));
    return true;
}

std::optional<FileInFolder::Content> FileInFolder::read(Purpose purpose) const
{
    if (m_folder < 0 || m_kind != Kind::PlainFile)
        return std::nullopt;
    RunFileStepHook(FileStep::Read, m_path);
    // O_NOFOLLOW refuses a link, O_NONBLOCK keeps a pipe from blocking the open; what opened must then be a
    // plain file, or it is not read at all.
    const int access = purpose == Purpose::Rewrite ? O_RDWR : O_RDONLY;
    const Descriptor file(
        OpenAt(m_folder, m_name.constData(), access | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!file.valid())
        return std::nullopt;
    struct stat status;
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return std::nullopt;
    std::optional<QByteArray> text = ReadAll(file.get());
    if (!text)
        return std::nullopt;
    return Content{std::move(*text),
                   {unsigned(status.st_mode & 0777), unsigned(status.st_uid), unsigned(status.st_gid)}};
}

bool FileInFolder::replace(QByteArrayView text, const std::optional<Attributes>& replaced) const
{
    if (m_folder < 0 || m_kind == Kind::Other)
        return false;
    RunFileStepHook(FileStep::Replace, m_path);
    const mode_t mode = replaced ? mode_t(replaced->permissions) : 0666;
    // Unnamed first, where the system has it: a kill while it is written leaves nothing behind at all.
    for (const auto naming : {Temporary::Naming::Unnamed, Temporary::Naming::Named}) {
        Temporary temporary(m_folder, m_name, naming, mode);
        if (!temporary.created())
            continue;
        if (!temporary.fill(text, replaced))
            return false;
        switch (temporary.commit()) {
        case Temporary::Outcome::Done:
            // The rename itself reaches the disk with the folder; a failure there no longer loses anything.
            Sync(m_folder);
            RemoveAbandonedTemporaries(m_folder, m_name);
            return true;
        case Temporary::Outcome::Failed:
            return false;
        case Temporary::Outcome::CannotLink:
            continue;
        }
    }
    return false;
}

#else

// Elsewhere QSaveFile's temporary file and rename are all there is.

FileInFolder::FileInFolder(const QString& path) : m_path(path)
{
    const QFileInfo name(path);
    if (!name.exists() && !name.isSymLink())
        return;
    m_kind = name.isFile() ? Kind::PlainFile : Kind::Other;
    // At a link's end, so that the link stays a link.
    if (m_kind == Kind::PlainFile)
        m_path = name.canonicalFilePath();
}

FileInFolder::~FileInFolder() = default;

std::optional<FileInFolder::Content> FileInFolder::read(Purpose) const
{
    if (m_kind != Kind::PlainFile)
        return std::nullopt;
    RunFileStepHook(FileStep::Read, m_path);
    QFile file(m_path);
    if (!QFileInfo(m_path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return Content{std::move(text), {}};
}

bool FileInFolder::replace(QByteArrayView text, const std::optional<Attributes>&) const
{
    if (m_kind == Kind::Other)
        return false;
    RunFileStepHook(FileStep::Replace, m_path);
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // commit() misses a write error that only its own final flush would show.
    if (file.write(text.data(), text.size()) != text.size() || !file.flush())
        return false;
    return file.commit();
}

#endif

} // namespace prefs
