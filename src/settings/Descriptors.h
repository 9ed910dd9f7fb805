#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#ifdef Q_OS_UNIX

#include <optional>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

// The system calls the settings store makes on descriptors. The calls in this file are retried where a signal
// interrupted them; the store's other calls are not.
namespace prefs::posix {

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

int OpenAt(int folder, const char* name, int flags, mode_t mode = 0);
// A folder to reach names in, relative to `folder`. Where the system has it, search permission is all this
// takes, so that a folder the user may reach but not list still serves; names are then reached with *at
// calls, and only listing or flushing it needs OpenFolderForReading.
int OpenFolderAt(int folder, const char* path);
// The open folder itself, for reading: fails where the user may not list it.
int OpenFolderForReading(int folder);

// The whole file from where it stands to its end, or none when a read fails.
std::optional<QByteArray> ReadAll(int fd);
bool WriteAll(int fd, QByteArrayView text);
bool Sync(int fd);
bool SameFile(const struct stat& one, const struct stat& other);

// A save holds this lock on its temporary file until the file has taken the name, so that a later save
// tells a file that is still being written from one that a killed save left behind. The lock is advisory.
// On local file systems it is held per open file, so it also tells apart two saves of the same process;
// where the system emulates it with per-process locks (NFS), it tells apart only saves of other processes.
enum class Lock
{
    Taken,
    HeldByAnother,
    // The file system keeps no such locks: nothing can be told apart, so nothing is removed.
    Unavailable
};

Lock TryLock(int fd);

} // namespace prefs::posix

#endif
