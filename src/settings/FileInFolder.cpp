#include "FileInFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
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

#ifdef Q_OS_UNIX

// Closes the descriptor when it goes out of scope, unless released.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Q_DISABLE_COPY_MOVE(Descriptor)

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now, for the result: a delayed write error may only show here.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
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

struct Temporary
{
    QByteArray name;
    int fd = -1;
};

// A new, empty file beside `name`, made here and nowhere else: O_EXCL fails on anything already standing
// under the chosen name, a link included, and another name is tried.
std::optional<Temporary> CreateTemporaryBeside(int folder, const QByteArray& name, mode_t mode)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        QByteArray temporary =
            name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".tmp";
        const int fd =
            OpenAt(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0)
            return Temporary{std::move(temporary), fd};
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

#endif

} // namespace

void SetFileStepHookForTesting(std::function<void(FileStep step, const QString& path)> hook)
{
    fileStepHook() = std::move(hook);
}

#ifdef Q_OS_UNIX

FileInFolder::FileInFolder(const QString& path)
    : m_path(path), m_name(QFile::encodeName(QFileInfo(path).fileName()))
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    do {
        m_folder = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (m_folder < 0 && errno == EINTR);
}

FileInFolder::~FileInFolder()
{
    if (m_folder >= 0)
        ::close(m_folder);
}

std::optional<FileInFolder::Content> FileInFolder::read(Purpose purpose) const
{
    if (m_folder < 0)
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
    return Content{std::move(*text), unsigned(status.st_mode & 0777)};
}

bool FileInFolder::replace(QByteArrayView text, std::optional<unsigned> permissions) const
{
    if (m_folder < 0)
        return false;
    RunFileStepHook(FileStep::Replace, m_path);
    const std::optional<Temporary> temporary =
        CreateTemporaryBeside(m_folder, m_name, mode_t(permissions.value_or(0666)));
    if (!temporary)
        return false;
    Descriptor file(temporary->fd);
    // The umask has reduced the old file's bits at creation.
    bool written = (!permissions || ::fchmod(file.get(), mode_t(*permissions)) == 0) &&
                   WriteAll(file.get(), text) && Sync(file.get());
    written = file.close() && written;
    if (written && ::renameat(m_folder, temporary->name.constData(), m_folder, m_name.constData()) == 0) {
        // The rename itself reaches the disk with the folder; a failure there no longer loses anything.
        Sync(m_folder);
        return true;
    }
    ::unlinkat(m_folder, temporary->name.constData(), 0);
    return false;
}

#else

// Elsewhere QSaveFile's temporary file and rename are all there is.

FileInFolder::FileInFolder(const QString& path) : m_path(path) {}

FileInFolder::~FileInFolder() = default;

std::optional<FileInFolder::Content> FileInFolder::read(Purpose) const
{
    RunFileStepHook(FileStep::Read, m_path);
    QFile file(m_path);
    if (!QFileInfo(m_path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return Content{std::move(text), 0};
}

bool FileInFolder::replace(QByteArrayView text, std::optional<unsigned>) const
{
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
