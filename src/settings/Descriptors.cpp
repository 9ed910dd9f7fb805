#include "Descriptors.h"

#ifdef Q_OS_UNIX

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace prefs::posix {

int OpenAt(int folder, const char* name, int flags, mode_t mode)
{
    int fd = -1;
    do {
        fd = ::openat(folder, name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int OpenFolderAt(int folder, const char* path)
{
#ifdef O_PATH
    return OpenAt(folder, path, O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
    return OpenAt(folder, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
}

int OpenFolderForReading(int folder)
{
    return OpenAt(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

} // namespace prefs::posix

#endif
