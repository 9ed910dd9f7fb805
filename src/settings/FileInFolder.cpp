#include "FileInFolder.h"

#include "Descriptors.h"
#include "FileSteps.h"
#include "TemporaryFile.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QSaveFile>
#endif

namespace prefs {

#ifdef Q_OS_UNIX

using namespace posix;

FileInFolder::FileInFolder(const QString& path) : m_name(QFile::encodeName(QFileInfo(path).fileName()))
{
    m_folder = OpenFolderAt(AT_FDCWD, QFile::encodeName(QFileInfo(path).absolutePath()).constData());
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
    }
    m_name = name;
    return true;
}

std::optional<FileInFolder::Content> FileInFolder::read(Purpose purpose) const
{
    if (m_folder < 0 || m_kind != Kind::PlainFile)
        return std::nullopt;
    RunFileStepHook(FileStep::Read, m_folder, m_name);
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
    if (purpose == Purpose::Read)
        return Content{std::move(*text), {}};
    std::optional<FileAttributes> attributes = AttributesOf(file.get(), status);
    if (!attributes)
        return std::nullopt;
    return Content{std::move(*text), std::move(*attributes)};
}

bool FileInFolder::replace(QByteArrayView text, const std::optional<FileAttributes>& replaced) const
{
    if (m_folder < 0 || m_kind == Kind::Other)
        return false;
    RunFileStepHook(FileStep::Replace, m_folder, m_name);
    return ReplaceThroughTemporary(m_folder, m_name, text, replaced);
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
    QFile file(m_path);
    if (!QFileInfo(m_path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return Content{std::move(text), {}};
}

bool FileInFolder::replace(QByteArrayView text, const std::optional<FileAttributes>&) const
{
    if (m_kind == Kind::Other)
        return false;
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
