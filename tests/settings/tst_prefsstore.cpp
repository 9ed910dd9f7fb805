#include "settings/FileSteps.h"
#include "settings/PrefsStore.h"
#include "toolkit/Errors.h"
#include "toolkit/ExecutablePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <grp.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

// Permission bits stop nobody who runs as root. While this lives, the thread's effective capabilities lack
// the two that override them, so a chmod takes effect as it would for a user; the capabilities come back
// when it goes. holds() is false where permission bits cannot be made to hold.
class PermissionBitsHold
{
public:
    PermissionBitsHold()
    {
#if defined(Q_OS_LINUX)
        if (geteuid() != 0) {
            m_holds = true;
            return;
        }
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            reduced[capability / 32].effective &= ~(1u << (capability % 32));
        m_dropped = syscall(SYS_capset, &m_header, reduced) == 0;
        m_holds = m_dropped;
#elif defined(Q_OS_UNIX)
        m_holds = geteuid() != 0;
#endif
    }
    ~PermissionBitsHold()
    {
#if defined(Q_OS_LINUX)
        if (m_dropped)
            syscall(SYS_capset, &m_header, m_saved);
#endif
    }
    Q_DISABLE_COPY_MOVE(PermissionBitsHold)

    bool holds() const
    {
        return m_holds;
    }

private:
    bool m_holds = false;
#if defined(Q_OS_LINUX)
    bool m_dropped = false;
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2] = {};
#endif
};

// Expected file texts are written with "\n"; the store ends lines the platform's way.
QByteArray withPlatformLineEnds(QByteArray text)
{
    return text.replace("\n", prefs::kPlatformLineEnd.toByteArray());
}

QStringList entriesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

QByteArray fileTextAt(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

#ifdef Q_OS_UNIX
// What stands at `path` itself, a link not followed.
QString kindAt(const QString& path)
{
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return u"nothing"_s;
    if (S_ISREG(status.st_mode))
        return u"plain file"_s;
    if (S_ISLNK(status.st_mode))
        return u"link"_s;
    if (S_ISDIR(status.st_mode))
        return u"folder"_s;
    if (S_ISFIFO(status.st_mode))
        return u"pipe"_s;
    if (S_ISCHR(status.st_mode))
        return u"character device"_s;
    return u"other"_s;
}

// The target as the link holds it, "" for anything but a link.
QString linkTargetAt(const QString& path)
{
    char target[4096];
    const ssize_t size = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    return size < 0 ? QString() : QFile::decodeName(QByteArray(target, size));
}

// The full path of `name` in the open `folder`, as the system names the folder.
QString pathAt(int folder, const QByteArray& name)
{
    return QDir(linkTargetAt(u"/proc/self/fd/"_s + QString::number(folder)))
        .filePath(QFile::decodeName(name));
}

#endif

// How many descriptors the process holds open; -1 where the system does not list them.
int openDescriptors()
{
    const QDir listing(u"/proc/self/fd"_s);
    return listing.exists()
               ? int(listing.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size())
               : -1;
}

#ifdef Q_OS_UNIX
// The system's user and group of least rights, which tests make files and folders for.
constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;
#endif

#ifdef Q_OS_LINUX
// While this lives, the thread reaches files as the given user and group would reach them: root's file
// capabilities are dropped with its file-system user, and come back with it. Other threads stay as they are.
class ActingAs
{
public:
    ActingAs(uid_t user, gid_t group, const QList<gid_t>& otherGroups = {})
    {
        m_savedGroups.resize(::getgroups(0, nullptr));
        m_savedGroups.resize(::getgroups(int(m_savedGroups.size()), m_savedGroups.data()));
        // The system call itself: the C library's setgroups changes every thread of the process.
        ::syscall(SYS_setgroups, size_t(otherGroups.size()), otherGroups.data());
        m_savedGroup = gid_t(::setfsgid(group));
        m_savedUser = uid_t(::setfsuid(user));
    }
    // Back to whoever acted before, so that one may act inside another.
    ~ActingAs()
    {
        ::setfsuid(m_savedUser);
        ::setfsgid(m_savedGroup);
        ::syscall(SYS_setgroups, size_t(m_savedGroups.size()), m_savedGroups.data());
    }
    Q_DISABLE_COPY_MOVE(ActingAs)

private:
    QList<gid_t> m_savedGroups;
    uid_t m_savedUser = 0;
    gid_t m_savedGroup = 0;
};
#endif

#ifdef Q_OS_UNIX
// A folder whose full path is exactly `length` characters long, made below `base` one level at a time, so
// that it may be longer than the system takes as a path. Everything in it goes with it.
class DeepFolder
{
public:
    DeepFolder(const QString& base, int length) : m_path(base)
    {
        m_levels.append(::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        int remaining = length - int(base.size());
        while (remaining > 0 && m_levels.last() >= 0) {
            // Names of at most 250 characters, the last one never empty.
            const int nameLength = remaining > 250 ? 200 : remaining - 1;
            const QByteArray name(nameLength, 'd');
            const int parent = m_levels.last();
            const int level = ::mkdirat(parent, name.constData(), 0700) == 0
                                  ? ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                  : -1;
            m_names.append(name);
            m_levels.append(level);
            m_path += u'/' + QString::fromLatin1(name);
            remaining -= nameLength + 1;
        }
    }
    ~DeepFolder()
    {
        if (m_levels.last() >= 0) {
            for (const QByteArray& entry : entries())
                ::unlinkat(m_levels.last(), entry.constData(), 0);
        }
        for (qsizetype level = m_names.size(); level > 0; --level) {
            if (m_levels[level] >= 0)
                ::close(m_levels[level]);
            ::unlinkat(m_levels[level - 1], m_names[level - 1].constData(), AT_REMOVEDIR);
        }
        if (m_levels.first() >= 0)
            ::close(m_levels.first());
    }
    Q_DISABLE_COPY_MOVE(DeepFolder)

    bool isValid() const { return m_levels.last() >= 0; }
    QString path() const { return m_path; }

    bool write(const char* name, QByteArrayView text) const
    {
        const int fd = ::openat(m_levels.last(), name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool written = fd >= 0 && ::write(fd, text.data(), size_t(text.size())) == text.size();
        return ::close(fd) == 0 && written;
    }
    QByteArray text(const char* name) const
    {
        const int fd = ::openat(m_levels.last(), name, O_RDONLY | O_CLOEXEC);
        QByteArray text(256, '\0');
        const ssize_t size = fd >= 0 ? ::read(fd, text.data(), size_t(text.size())) : -1;
        ::close(fd);
        return size < 0 ? QByteArray() : text.first(size);
    }
    QList<QByteArray> entries() const
    {
        QList<QByteArray> names;
        DIR* listing = ::fdopendir(::openat(m_levels.last(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        while (const dirent* entry = listing ? ::readdir(listing) : nullptr) {
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                names.append(entry->d_name);
        }
        if (listing)
            ::closedir(listing);
        return names;
    }

private:
    QString m_path;
    QList<QByteArray> m_names;
    QList<int> m_levels;
};

// Should the store ever wait on a pipe (an open that waits for a writer, a read that waits for more), this
// releases it after the deadline, so that the test fails with its row's name instead of hanging the suite.
// `release` is called again and again after the deadline; it answers whether it released anything.
class PipeWatchdog
{
public:
    PipeWatchdog(std::chrono::seconds deadline, std::function<bool()> release)
        : m_release(std::move(release)), m_thread([this, deadline] {
              std::unique_lock lock(m_mutex);
              if (m_stop.wait_for(lock, deadline, [this] { return m_done; }))
                  return;
              while (!m_stop.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_done; })) {
                  if (m_release())
                      m_released = true;
              }
          })
    {
    }
    ~PipeWatchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_stop.notify_one();
        m_thread.join();
    }
    Q_DISABLE_COPY_MOVE(PipeWatchdog)

    bool released() const { return m_released; }

    // Opening a pipe for writing without blocking succeeds only while somebody waits to read it.
    static std::function<bool()> writerFor(const QString& pipe)
    {
        return [name = QFile::encodeName(pipe)] {
            const int writer = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return writer >= 0 && ::close(writer) == 0;
        };
    }

private:
    std::function<bool()> m_release;
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_done = false;
    std::atomic<bool> m_released = false;
    std::thread m_thread;
};
#endif

#ifdef Q_OS_LINUX
// An access list in the form the system keeps it ("system.posix_acl_access" and "_default"): a version,
// then one entry per tag, each a tag, its rights and an id, little-endian.
struct AccessEntry
{
    quint16 tag;
    quint16 rights;
    quint32 id;
};

constexpr quint16 kUserObject = 0x01, kNamedUser = 0x02, kGroupObject = 0x04, kNamedGroup = 0x08,
                  kMask = 0x10, kOther = 0x20;
constexpr quint32 kNoId = 0xFFFFFFFF;

QByteArray accessList(const QList<AccessEntry>& entries)
{
    QByteArray list;
    const auto append = [&list](auto value) {
        for (size_t byte = 0; byte < sizeof value; ++byte)
            list.append(char((value >> (8 * byte)) & 0xFF));
    };
    append(quint32(2));
    for (const AccessEntry& entry : entries) {
        append(entry.tag);
        append(entry.rights);
        append(entry.id);
    }
    return list;
}

QByteArray attributeOf(const QString& path, const char* attribute)
{
    QByteArray value(1024, '\0');
    const ssize_t size =
        ::getxattr(QFile::encodeName(path).constData(), attribute, value.data(), size_t(value.size()));
    return size < 0 ? QByteArray() : value.first(size);
}

bool setAttribute(const QString& path, const char* attribute, const QByteArray& value)
{
    return ::setxattr(QFile::encodeName(path).constData(), attribute, value.constData(), size_t(value.size()),
                      0) == 0;
}

// Whether the user, in the group, may open the file for reading or writing (`flags`).
bool mayOpenAt(int folder, const QByteArray& name, int flags, uid_t user, gid_t group)
{
    const ActingAs acting(user, group);
    const int fd = ::openat(folder, name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    return fd >= 0 && ::close(fd) == 0;
}

bool mayOpen(const QString& path, int flags, uid_t user, gid_t group)
{
    return mayOpenAt(AT_FDCWD, QFile::encodeName(path), flags, user, group);
}

bool mayWrite(const QString& path, uid_t user, gid_t group)
{
    return mayOpen(path, O_WRONLY, user, group);
}

// Runs `work` on a thread of its own on which the system answers one call with `error`, as a file system
// that refuses it would; the refusal goes with the thread. False where the system takes no such filter.
bool runWithCallRefused(long call, int error, const std::function<void()>& work)
{
    bool filtered = false;
    std::thread thread([&] {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __u32(call), 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | __u32(error)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        const sock_fprog program{sizeof filter / sizeof filter[0], filter};
        filtered = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                   ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
        if (filtered)
            work();
    });
    thread.join();
    return filtered;
}

constexpr gid_t users = 100;
constexpr uid_t aMemberOfUsers = 4250;
#endif

} // namespace

class tst_PrefsStore : public QObject
{
    Q_OBJECT

public:
    enum class Lock
    {
        NoReadPermission,
        ReadOnlyFile,
        ReadOnlyFolder
    };
    Q_ENUM(Lock)
    enum class Occupant
    {
        Pipe,
        Device,
        Folder,
        DanglingLink,
        LoopingLink,
        LinkToDevice
    };
    Q_ENUM(Occupant)
    enum class LinkForm
    {
        Absolute,
        Relative,
        Chain,
        Beside
    };
    Q_ENUM(LinkForm)
    enum class Start
    {
        NoFile,
        PlainFile,
        LinkToPlainFile
    };
    Q_ENUM(Start)
    enum class Swap
    {
        DanglingLink,
        LinkToOutsideFile,
        Pipe,
        Folder
    };
    Q_ENUM(Swap)
    enum class Beside
    {
        UnlockedFile,
        LockedFile,
        Link,
        HardLink,
        Folder,
        Pipe
    };
    Q_ENUM(Beside)

private slots:
    void init();
    void cleanup();

    void fileName_data();
    void fileName();
    void nameFailurePassesToCaller();
    void noFolder_data();
    void noFolder();
    void newFileGetsKeysInOrder();
    void read_data();
    void read();
    void write_data();
    void write();
    void windowsLineEnds();
    void readsFileAnewEachCall();
    void nothingLostWhenLocked_data();
    void nothingLostWhenLocked();
    void failedWriteKeepsOldFile();
    void notAPlainFile_data();
    void notAPlainFile();
    void linkToPlainFile_data();
    void linkToPlainFile();
    void swappedBeforeReplace_data();
    void swappedBeforeReplace();
    void swappedBeforeRead_data();
    void swappedBeforeRead();
    void permissionBits_data();
    void permissionBits();
    void groupKeptWhereTheUserIsInIt_data();
    void groupKeptWhereTheUserIsInIt();
    void linkInSharedStickyFolder_data();
    void linkInSharedStickyFolder();
    void killedSavesLeftoversRemoved_data();
    void killedSavesLeftoversRemoved();
    void unknownExecutablePath_data();
    void unknownExecutablePath();
    void longExecutablePath_data();
    void longExecutablePath();
    void longExecutableName_data();
    void longExecutableName();
    void saveDuringAnotherSavesRename();
    void accessListKept_data();
    void accessListKept();
    void userAttributesKept();
    void overflowOwnerNotGivenAway();
    void shutOutUserNeverOpensTheNewFile_data();
    void shutOutUserNeverOpensTheNewFile();
    void attributeCallsRefused_data();
    void attributeCallsRefused();
    void fileSystemWithoutAttributes();
    void folderReachedButNotListed_data();
    void folderReachedButNotListed();

private:
    QString folder() const { return m_dir->path(); }
    QString prefsPath() const { return m_dir->filePath(u"Ratix.prefs"_s); }
    void writeFile(const QByteArray& text) const { writeFileAt(prefsPath(), text); }
    void writeFileAt(const QString& path, const QByteArray& text) const;
    QByteArray fileText() const;
    QStringList entries() const;
#ifdef Q_OS_UNIX
    static bool swapAt(int folder, const QByteArray& name, Swap swap, const QString& outsideTarget);
#endif

    std::unique_ptr<QTemporaryDir> m_dir;
    int m_openDescriptors = -1;
};

void tst_PrefsStore::init()
{
    m_openDescriptors = openDescriptors();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    tk::SetExecutableFilePathForTesting(m_dir->filePath(u"Ratix"_s));
}

void tst_PrefsStore::cleanup()
{
#ifdef Q_OS_UNIX
    prefs::SetFileStepHookForTesting({});
#endif
    tk::SetExecutableFilePathForTesting({});
    m_dir.reset();
    // Every row, also one that failed, leaves no descriptor of the store's open.
    QCOMPARE(openDescriptors(), m_openDescriptors);
}

void tst_PrefsStore::writeFileAt(const QString& path, const QByteArray& text) const
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), text.size());
}

QByteArray tst_PrefsStore::fileText() const
{
    return fileTextAt(prefsPath());
}

QStringList tst_PrefsStore::entries() const
{
    return entriesIn(folder());
}

void tst_PrefsStore::fileName_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("expected");

    QTest::newRow("bare") << u"Ratix"_s << u"Ratix.prefs"_s;
    QTest::newRow(".exe") << u"Ratix.exe"_s << u"Ratix.prefs"_s;
    QTest::newRow(".EXE") << u"Ratix.EXE"_s << u"Ratix.prefs"_s;
    QTest::newRow(".Debug") << u"Ratix.Debug"_s << u"Ratix.prefs"_s;
    QTest::newRow(".Debug.exe") << u"Ratix.Debug.exe"_s << u"Ratix.prefs"_s;
    QTest::newRow("every occurrence") << u"a.exe.b.exe"_s << u"a.b.prefs"_s;
    QTest::newRow("other case kept") << u"ratix.Exe"_s << u"ratix.Exe.prefs"_s;
    QTest::newRow(".debug kept") << u"Ratix.debug"_s << u"Ratix.debug.prefs"_s;
    QTest::newRow(".EXE before .exe") << u"Ratix.ex.EXEe"_s << u"Ratix.prefs"_s;
    QTest::newRow(".exe before .Debug") << u"Ratix.De.exebug"_s << u"Ratix.prefs"_s;
    QTest::newRow("one pass per text") << u"a.ex.exee"_s << u"a.exe.prefs"_s;
}

void tst_PrefsStore::fileName()
{
    QFETCH(QString, executable);
    QFETCH(QString, expected);
    QVERIFY(QDir(folder()).mkdir(u"bin"_s));
    const QString binFolder = m_dir->filePath(u"bin"_s);
    tk::SetExecutableFilePathForTesting(binFolder + u'/' + executable);

    QCOMPARE(PrefsFilePath(), QString());
    WritePref(u"X"_s, u"1"_s);

    QCOMPARE(QDir(binFolder).entryList(QDir::Files), QStringList{expected});
    QCOMPARE(PrefsFilePath(), QDir::toNativeSeparators(binFolder + u'/' + expected));
    QCOMPARE(ReadPref(u"X"_s), u"1"_s);
}

void tst_PrefsStore::nameFailurePassesToCaller()
{
    // This suite runs without an application object, so with nothing injected there is no name to form.
    tk::SetExecutableFilePathForTesting({});
    QVERIFY_THROWS_EXCEPTION(tk::NilObjectError, ReadPref(u"X"_s));
    QVERIFY_THROWS_EXCEPTION(tk::NilObjectError, WritePref(u"X"_s, u"1"_s));
    QVERIFY_THROWS_EXCEPTION(tk::NilObjectError, PrefsFilePath());
}

void tst_PrefsStore::noFolder_data()
{
    QTest::addColumn<bool>("fileInItsPlace");
    QTest::newRow("missing") << false;
    QTest::newRow("a file in its place") << true;
}

void tst_PrefsStore::noFolder()
{
    QFETCH(bool, fileInItsPlace);
    const QString missing = m_dir->filePath(u"missing"_s);
    if (fileInItsPlace)
        writeFileAt(missing, "X=1\n");
    tk::SetExecutableFilePathForTesting(missing + u"/Ratix"_s);

    WritePref(u"X"_s, u"1"_s);

    QCOMPARE(ReadPref(u"X"_s), QString());
    QCOMPARE(PrefsFilePath(), QString());
    QCOMPARE(QFileInfo(missing).isFile(), fileInItsPlace);
    QCOMPARE(entries(), fileInItsPlace ? QStringList{u"missing"_s} : QStringList{});
}

void tst_PrefsStore::newFileGetsKeysInOrder()
{
    QCOMPARE(PrefsFilePath(), QString());
    QCOMPARE(ReadPref(u"X"_s), QString());

    WritePref(u"X"_s, u"-1"_s);
    QCOMPARE(PrefsFilePath(), QDir::toNativeSeparators(prefsPath()));
    WritePref(u"Y"_s, u"-1"_s);
    WritePref(u"What"_s, u"17.5"_s);
    WritePref(u"Value"_s, u"119.99"_s);

    QCOMPARE(fileText(), withPlatformLineEnds("X=-1\nY=-1\nWhat=17.5\nValue=119.99\n"));
    QCOMPARE(ReadPref(u"What"_s), u"17.5"_s);
}

void tst_PrefsStore::read_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty file") << QByteArray() << u"X"_s << QString();
    QTest::newRow("missing key") << QByteArray("A=1\nB=2\n") << u"X"_s << QString();
    QTest::newRow("first line wins") << QByteArray("X=1\nX=2\n") << u"X"_s << u"1"_s;
    QTest::newRow("blank before key") << QByteArray(" X=1\nX =2\nX= 3 \n") << u" X"_s << u"1"_s;
    QTest::newRow("blank after key") << QByteArray(" X=1\nX =2\nX= 3 \n") << u"X "_s << u"2"_s;
    QTest::newRow("blanks in value") << QByteArray(" X=1\nX =2\nX= 3 \n") << u"X"_s << u" 3 "_s;
    QTest::newRow("value holding =") << QByteArray("Value=a=b=c\n") << u"Value"_s << u"a=b=c"_s;
    QTest::newRow("empty value") << QByteArray("X=\nX=2\n") << u"X"_s << QString();
    QTest::newRow("key alone on a line") << QByteArray("X\nX=2\n") << u"X"_s << QString();
    QTest::newRow("lines without = passed over") << QByteArray("junk\n\nX=1\n\n") << u"X"_s << u"1"_s;
    QTest::newRow("CRLF") << QByteArray("A=1\r\nX=2\r\n") << u"X"_s << u"2"_s;
    QTest::newRow("CR") << QByteArray("A=1\rX=2\r") << u"X"_s << u"2"_s;
    QTest::newRow("mixed line ends") << QByteArray("A=1\r\rB=2\nX=3\r\n") << u"X"_s << u"3"_s;
    QTest::newRow("no final line end") << QByteArray("A=1\nX=2") << u"X"_s << u"2"_s;
    QTest::newRow("UTF-8") << QByteArray("Währung=€ 5\n") << u"Währung"_s << u"€ 5"_s;
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBFX=1\n") << u"X"_s << u"1"_s;
}

void tst_PrefsStore::read()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    writeFile(text);

    QCOMPARE(ReadPref(key), expected);
}

void tst_PrefsStore::write_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("readBack");

    QTest::newRow("empty file") << QByteArray() << u"X"_s << u"1"_s << QByteArray("X=1\n") << u"1"_s;
    QTest::newRow("replaced where it stands") << QByteArray("A=1\nX=old\nB=2\n") << u"X"_s << u"new"_s
                                              << QByteArray("A=1\nX=new\nB=2\n") << u"new"_s;
    QTest::newRow("new key appended")
        << QByteArray("A=1\n") << u"X"_s << u"5"_s << QByteArray("A=1\nX=5\n") << u"5"_s;
    QTest::newRow("no final line end")
        << QByteArray("A=1") << u"X"_s << u"5"_s << QByteArray("A=1\nX=5\n") << u"5"_s;
    QTest::newRow("first of two lines")
        << QByteArray("X=1\nX=2\n") << u"X"_s << u"9"_s << QByteArray("X=9\nX=2\n") << u"9"_s;
    QTest::newRow("other line holding =")
        << QByteArray("V=a=b\nX=1\n") << u"X"_s << u"2"_s << QByteArray("V=a=b\nX=2\n") << u"2"_s;
    QTest::newRow("line without =") << QByteArray("junk\nX=1\n") << u"X"_s << u"2"_s
                                    << QByteArray("junk\nX=2\n") << u"2"_s;
    QTest::newRow("empty line at end")
        << QByteArray("X=1\n\n") << u"Y"_s << u"2"_s << QByteArray("X=1\n\nY=2\n") << u"2"_s;
    QTest::newRow("key alone on a line")
        << QByteArray("A=1\nX\nB=2\n") << u"X"_s << u"5"_s << QByteArray("A=1\nX=5\nB=2\n") << u"5"_s;
    QTest::newRow("blanks make another key")
        << QByteArray(" X=1\nX =2\n") << u"X"_s << u"3"_s << QByteArray(" X=1\nX =2\nX=3\n") << u"3"_s;
    QTest::newRow("blanks in value") << QByteArray("X=1\n") << u"X"_s << u" a b "_s << QByteArray("X= a b \n")
                                     << u" a b "_s;
    QTest::newRow("value holding =") << QByteArray("X=1\n") << u"X"_s << u"a=b=c"_s << QByteArray("X=a=b=c\n")
                                     << u"a=b=c"_s;
    QTest::newRow("empty value") << QByteArray("X=1\n") << u"X"_s << QString() << QByteArray("X=\n")
                                 << QString();
    QTest::newRow("line breaks in value") << QByteArray("X=1\nA=2\n") << u"X"_s << u"a\nb\r\nc\rd"_s
                                          << QByteArray("X=a b  c d\nA=2\n") << u"a b  c d"_s;
    QTest::newRow("line breaks in key")
        << QByteArray("A=1\n") << u"X\r\nY"_s << u"v"_s << QByteArray("A=1\nX  Y=v\n") << u"v"_s;
    QTest::newRow("CRLF file") << QByteArray("A=1\r\nX=1\r\n") << u"X"_s << u"2"_s << QByteArray("A=1\nX=2\n")
                               << u"2"_s;
    QTest::newRow("CR file") << QByteArray("A=1\rX=1\r") << u"X"_s << u"2"_s << QByteArray("A=1\nX=2\n")
                             << u"2"_s;
    QTest::newRow("UTF-8") << QByteArray("Name=Grüße\nX=1\n") << u"X"_s << u"€"_s
                           << QByteArray("Name=Grüße\nX=€\n") << u"€"_s;
    QTest::newRow("bytes that are not UTF-8")
        << QByteArray("L=\xE4\xF6\nX=1\n") << u"X"_s << u"2"_s << QByteArray("L=\xE4\xF6\nX=2\n") << u"2"_s;
    QTest::newRow("value starting with U+FEFF")
        << QByteArray("X=1\n") << u"X"_s << u"\uFEFFv"_s << QByteArray("X=\xEF\xBB\xBFv\n") << u"\uFEFFv"_s;
    QTest::newRow("byte-order mark kept") << QByteArray("\xEF\xBB\xBFX=1\nA=2\n") << u"X"_s << u"3"_s
                                          << QByteArray("\xEF\xBB\xBFX=3\nA=2\n") << u"3"_s;
}

void tst_PrefsStore::write()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    QFETCH(QString, readBack);
    writeFile(before);

    WritePref(key, value);

    QCOMPARE(fileText(), withPlatformLineEnds(after));
    QCOMPARE(ReadPref(key), readBack);
    QCOMPARE(entries(), QStringList{u"Ratix.prefs"_s});
}

void tst_PrefsStore::windowsLineEnds()
{
    QCOMPARE(prefs::WithPair("A=1\nX=1\n", u"X"_s, u"2"_s, "\r\n"), QByteArray("A=1\r\nX=2\r\n"));
}

void tst_PrefsStore::readsFileAnewEachCall()
{
    WritePref(u"X"_s, u"1"_s);
    writeFile("X=2\nB=3\n");

    QCOMPARE(ReadPref(u"X"_s), u"2"_s);
    WritePref(u"Y"_s, u"4"_s);
    QCOMPARE(fileText(), withPlatformLineEnds("X=2\nB=3\nY=4\n"));
}

void tst_PrefsStore::nothingLostWhenLocked_data()
{
    QTest::addColumn<Lock>("lock");
    QTest::addColumn<QString>("expectedRead");

    QTest::newRow("file not readable") << Lock::NoReadPermission << QString();
    QTest::newRow("file read-only") << Lock::ReadOnlyFile << u"1"_s;
    QTest::newRow("folder read-only") << Lock::ReadOnlyFolder << u"1"_s;
}

void tst_PrefsStore::nothingLostWhenLocked()
{
    QFETCH(Lock, lock);
    QFETCH(QString, expectedRead);
    const QByteArray text = "X=1\nA=2\n";
    writeFile(text);

    const QString locked = lock == Lock::ReadOnlyFolder ? folder() : prefsPath();
    const QFile::Permissions unlocked = QFile::permissions(locked);
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner;
    if (lock == Lock::NoReadPermission)
        QVERIFY(QFile::setPermissions(locked, {}));
    else
        QVERIFY(QFile::setPermissions(locked, lock == Lock::ReadOnlyFolder ? readOnly : QFile::ReadOwner));
    auto unlock = qScopeGuard([&] { QFile::setPermissions(locked, unlocked); });
    const QStringList before = entries();

    {
        const PermissionBitsHold hold;
        if (!hold.holds())
            QSKIP(
                "Permission bits cannot be made to hold here (root without capability control, or Windows)");
        QCOMPARE(ReadPref(u"X"_s), expectedRead);
        WritePref(u"X"_s, u"9"_s);
        WritePref(u"New"_s, u"1"_s);
        QCOMPARE(PrefsFilePath(), QDir::toNativeSeparators(prefsPath()));
    }

    unlock.dismiss();
    QVERIFY(QFile::setPermissions(locked, unlocked));
    QCOMPARE(entries(), before);
    QCOMPARE(fileText(), text);
}

void tst_PrefsStore::failedWriteKeepsOldFile()
{
#ifdef Q_OS_UNIX
    const QByteArray text = "X=1\nA=2\n";
    writeFile(text);

    // Files may grow to 64 bytes only, so the rewrite fails part-way; the process must not die of SIGXFSZ.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 64;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    {
        const auto restore = qScopeGuard([&] {
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, oldHandler);
        });
        WritePref(u"X"_s, QString(1000, u'x'));
    }

    QCOMPARE(fileText(), text);
    QCOMPARE(entries(), QStringList{u"Ratix.prefs"_s});
#else
    QSKIP("Needs a file size limit (RLIMIT_FSIZE) to make a write fail part-way");
#endif
}

void tst_PrefsStore::notAPlainFile_data()
{
    QTest::addColumn<Occupant>("occupant");
    QTest::addColumn<QString>("kindAfter");

    QTest::newRow("pipe") << Occupant::Pipe << u"pipe"_s;
    QTest::newRow("character device") << Occupant::Device << u"character device"_s;
    QTest::newRow("folder") << Occupant::Folder << u"folder"_s;
    QTest::newRow("dangling link") << Occupant::DanglingLink << u"link"_s;
    QTest::newRow("looping link") << Occupant::LoopingLink << u"link"_s;
    QTest::newRow("link to a device") << Occupant::LinkToDevice << u"link"_s;
}

// Whatever stands under the name counts as a file that cannot be read: nothing is read from it, written or
// created through it, and PrefsFilePath names it, so the first-run defaults are not written either.
void tst_PrefsStore::notAPlainFile()
{
#ifdef Q_OS_UNIX
    QFETCH(Occupant, occupant);
    QFETCH(QString, kindAfter);
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QByteArray name = QFile::encodeName(prefsPath());
    QString linkTarget;
    QStringList madeElsewhere;
    QString device;
    std::atomic<int> pipeEnds = -1;
    const auto closePipeEnds = [&pipeEnds] {
        const int fd = pipeEnds.exchange(-1);
        return fd >= 0 && ::close(fd) == 0;
    };
    const auto closePipe = qScopeGuard(closePipeEnds);

    switch (occupant) {
    case Occupant::Pipe:
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        // Both ends held here, with a line waiting in the pipe: a store that read it would take the line.
        pipeEnds = ::open(name.constData(), O_RDWR | O_NONBLOCK);
        QVERIFY(pipeEnds >= 0);
        QCOMPARE(::write(pipeEnds.load(), "X=1\n", 4), 4);
        break;
    case Occupant::Device:
        if (geteuid() != 0)
            QSKIP("Making a device node needs root");
        device = prefsPath();
        QCOMPARE(::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)), 0); // as /dev/null
        break;
    case Occupant::Folder:
        QVERIFY(QDir(folder()).mkdir(u"Ratix.prefs"_s));
        break;
    case Occupant::DanglingLink:
        linkTarget = elsewhere.filePath(u"Ratix.prefs"_s);
        break;
    case Occupant::LoopingLink:
        linkTarget = prefsPath();
        break;
    case Occupant::LinkToDevice:
        // As root, a node of its own: a faulty rewrite could replace the system's /dev/null.
        device = u"/dev/null"_s;
        if (geteuid() == 0) {
            device = elsewhere.filePath(u"null"_s);
            QCOMPARE(::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)), 0);
            madeElsewhere = QStringList{u"null"_s};
        }
        linkTarget = device;
        break;
    }
    if (!linkTarget.isEmpty())
        QCOMPARE(::symlink(QFile::encodeName(linkTarget).constData(), name.constData()), 0);
    // A store that read the pipe would wait for more while the ends are held here: closing them ends that.
    std::optional<PipeWatchdog> watchdog;
    if (occupant == Occupant::Pipe)
        watchdog.emplace(std::chrono::seconds(5), closePipeEnds);

    QCOMPARE(ReadPref(u"X"_s), QString());
    WritePref(u"X"_s, u"9"_s);
    WritePref(u"New"_s, u"1"_s);
    QCOMPARE(PrefsFilePath(), QDir::toNativeSeparators(prefsPath()));
    const bool released = watchdog && watchdog->released();
    watchdog.reset();
    QVERIFY2(!released, "the store waited on the pipe");

    QCOMPARE(kindAt(prefsPath()), kindAfter);
    QCOMPARE(linkTargetAt(prefsPath()), linkTarget);
    QCOMPARE(entries(), QStringList{u"Ratix.prefs"_s});
    QCOMPARE(entriesIn(elsewhere.path()), madeElsewhere);
    if (!device.isEmpty())
        QCOMPARE(kindAt(device), u"character device"_s);
    if (pipeEnds >= 0) {
        char waiting[8] = {};
        QCOMPARE(::read(pipeEnds.load(), waiting, sizeof waiting), 4);
        QCOMPARE(QByteArray(waiting), QByteArray("X=1\n"));
    }
#else
    QSKIP("Pipes, device nodes and symbolic links as made here are Unix things");
#endif
}

void tst_PrefsStore::linkToPlainFile_data()
{
    QTest::addColumn<LinkForm>("form");

    QTest::newRow("absolute link") << LinkForm::Absolute;
    QTest::newRow("relative link") << LinkForm::Relative;
    QTest::newRow("link to a link") << LinkForm::Chain;
    QTest::newRow("link to a file beside it") << LinkForm::Beside;
}

// A link to a plain file elsewhere is read and replaced at its end, and stays a link.
void tst_PrefsStore::linkToPlainFile()
{
#ifdef Q_OS_UNIX
    QFETCH(LinkForm, form);
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QDir endFolder(form == LinkForm::Beside ? folder() : elsewhere.path());
    const QString real = endFolder.filePath(u"real.prefs"_s);
    writeFileAt(real, "A=1\nX=1\n");
    QString linkTarget = real;
    QStringList folderEntries{u"Ratix.prefs"_s};
    QStringList elsewhereEntries{u"real.prefs"_s};
    if (form == LinkForm::Beside) {
        linkTarget = u"real.prefs"_s;
        folderEntries.append(u"real.prefs"_s);
        elsewhereEntries.clear();
    } else if (form == LinkForm::Relative) {
        linkTarget = QDir(folder()).relativeFilePath(real);
        QVERIFY(linkTarget.startsWith(u"../"_s));
    } else if (form == LinkForm::Chain) {
        linkTarget = elsewhere.filePath(u"middle.prefs"_s);
        QVERIFY(QFile::link(real, linkTarget));
        elsewhereEntries.prepend(u"middle.prefs"_s);
    }
    QCOMPARE(::symlink(QFile::encodeName(linkTarget).constData(), QFile::encodeName(prefsPath()).constData()),
             0);
    // What a killed save of the link's end left beside it goes with the next save, as beside a plain file.
    writeFileAt(endFolder.filePath(u"real.prefs.0a1b2c3d.tmp"_s), "X=ha");

    QCOMPARE(ReadPref(u"X"_s), u"1"_s);
    QCOMPARE(PrefsFilePath(), QDir::toNativeSeparators(prefsPath()));
    WritePref(u"X"_s, u"2"_s);
    WritePref(u"New"_s, u"y"_s);

    QCOMPARE(fileTextAt(real), withPlatformLineEnds("A=1\nX=2\nNew=y\n"));
    QCOMPARE(ReadPref(u"New"_s), u"y"_s);
    QCOMPARE(linkTargetAt(prefsPath()), linkTarget);
    QCOMPARE(entries(), folderEntries);
    QCOMPARE(entriesIn(elsewhere.path()), elsewhereEntries);
    if (form == LinkForm::Chain)
        QCOMPARE(linkTargetAt(elsewhere.filePath(u"middle.prefs"_s)), real);
#else
    QSKIP("Symbolic links as made here are Unix things");
#endif
}

#ifdef Q_OS_UNIX
// Another process's move: whatever stands at `name` in the open `folder`, if anything, goes, and `swap`
// takes its place. Links lead to `outsideTarget`.
bool tst_PrefsStore::swapAt(int folder, const QByteArray& name, Swap swap, const QString& outsideTarget)
{
    if (::unlinkat(folder, name.constData(), 0) != 0 && errno != ENOENT &&
        ::unlinkat(folder, name.constData(), AT_REMOVEDIR) != 0)
        return false;
    switch (swap) {
    case Swap::DanglingLink:
    case Swap::LinkToOutsideFile:
        return ::symlinkat(QFile::encodeName(outsideTarget).constData(), folder, name.constData()) == 0;
    case Swap::Pipe:
        return ::mkfifoat(folder, name.constData(), 0600) == 0;
    case Swap::Folder:
        return ::mkdirat(folder, name.constData(), 0700) == 0;
    }
    return false;
}
#endif

void tst_PrefsStore::swappedBeforeReplace_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<Swap>("swap");
    QTest::addColumn<QString>("kindAfter");
    QTest::addColumn<QByteArray>("textAfter");

    QTest::newRow("no file, dangling link")
        << Start::NoFile << Swap::DanglingLink << u"plain file"_s << QByteArray("X=2\n");
    QTest::newRow("file, dangling link")
        << Start::PlainFile << Swap::DanglingLink << u"plain file"_s << QByteArray("A=1\nX=2\n");
    QTest::newRow("file, link to a file outside")
        << Start::PlainFile << Swap::LinkToOutsideFile << u"plain file"_s << QByteArray("A=1\nX=2\n");
    QTest::newRow("file, pipe") << Start::PlainFile << Swap::Pipe << u"plain file"_s
                                << QByteArray("A=1\nX=2\n");
    QTest::newRow("file, folder") << Start::PlainFile << Swap::Folder << u"folder"_s << QByteArray();
    QTest::newRow("link's end, dangling link")
        << Start::LinkToPlainFile << Swap::DanglingLink << u"plain file"_s << QByteArray("A=1\nX=2\n");
}

// The name is swapped after the store has looked and read, just before the new file goes in: the new file
// takes the name, whatever stands there, and nothing is written through a link or outside the folder. Where
// the name cannot be replaced (a folder), it stays, and no temporary file is left.
void tst_PrefsStore::swappedBeforeReplace()
{
#ifdef Q_OS_UNIX
    QFETCH(Start, start);
    QFETCH(Swap, swap);
    QFETCH(QString, kindAfter);
    QFETCH(QByteArray, textAfter);
    QTemporaryDir outside;
    QTemporaryDir linkEnd;
    QVERIFY(outside.isValid() && linkEnd.isValid());
    const QString target = outside.filePath(u"target"_s);
    QStringList outsideEntries;
    if (swap == Swap::LinkToOutsideFile) {
        writeFileAt(target, "X=outside\n");
        outsideEntries = QStringList{u"target"_s};
    }
    QString replaced = prefsPath();
    if (start == Start::PlainFile) {
        writeFile("A=1\nX=1\n");
    } else if (start == Start::LinkToPlainFile) {
        replaced = linkEnd.filePath(u"real.prefs"_s);
        writeFileAt(replaced, "A=1\nX=1\n");
        QVERIFY(QFile::link(replaced, prefsPath()));
    }

    QStringList hookedPaths;
    bool swapped = false;
    prefs::SetFileStepHookForTesting([&](prefs::FileStep step, int folder, const QByteArray& name) {
        if (step != prefs::FileStep::Replace)
            return;
        hookedPaths.append(pathAt(folder, name));
        swapped = swapAt(folder, name, swap, target);
    });
    WritePref(u"X"_s, u"2"_s);

    QCOMPARE(hookedPaths, QStringList{replaced});
    QVERIFY(swapped);
    QCOMPARE(entriesIn(outside.path()), outsideEntries);
    if (swap == Swap::LinkToOutsideFile)
        QCOMPARE(fileTextAt(target), QByteArray("X=outside\n"));
    QCOMPARE(kindAt(replaced), kindAfter);
    if (kindAfter == u"plain file"_s)
        QCOMPARE(fileTextAt(replaced), withPlatformLineEnds(textAfter));
    QCOMPARE(entries(), QStringList{u"Ratix.prefs"_s});
    if (start == Start::LinkToPlainFile) {
        QCOMPARE(linkTargetAt(prefsPath()), replaced);
        QCOMPARE(entriesIn(linkEnd.path()), QStringList{u"real.prefs"_s});
    }
#else
    QSKIP("The swaps made here are Unix things");
#endif
}

void tst_PrefsStore::swappedBeforeRead_data()
{
    QTest::addColumn<Swap>("swap");
    QTest::addColumn<QString>("kindAfter");

    QTest::newRow("dangling link") << Swap::DanglingLink << u"link"_s;
    QTest::newRow("link to a file outside") << Swap::LinkToOutsideFile << u"link"_s;
    QTest::newRow("pipe") << Swap::Pipe << u"pipe"_s;
}

// The name is swapped after the store has seen a plain file there, just before it opens it: what it opens is
// refused, so nothing is read through a link, no open blocks on the pipe, and nothing is written.
void tst_PrefsStore::swappedBeforeRead()
{
#ifdef Q_OS_UNIX
    QFETCH(Swap, swap);
    QFETCH(QString, kindAfter);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QString target = outside.filePath(u"target"_s);
    QStringList outsideEntries;
    if (swap == Swap::LinkToOutsideFile) {
        writeFileAt(target, "X=outside\n");
        outsideEntries = QStringList{u"target"_s};
    }
    QList<prefs::FileStep> steps;
    bool swapped = false;
    prefs::SetFileStepHookForTesting([&](prefs::FileStep step, int folder, const QByteArray& name) {
        steps.append(step);
        if (step == prefs::FileStep::Read)
            swapped = swapAt(folder, name, swap, target);
    });
    const QString linkTarget = swap == Swap::Pipe ? QString() : target;

    std::optional<PipeWatchdog> watchdog;
    if (swap == Swap::Pipe)
        watchdog.emplace(std::chrono::seconds(5), PipeWatchdog::writerFor(prefsPath()));

    writeFile("X=1\n");
    QCOMPARE(ReadPref(u"X"_s), QString());
    QVERIFY(swapped);

    swapped = false;
    QVERIFY(QFile::remove(prefsPath()));
    writeFile("X=1\n");
    WritePref(u"X"_s, u"2"_s);
    QVERIFY(swapped);
    QVERIFY2(!watchdog || !watchdog->released(), "the store waited for a writer on the pipe");

    QCOMPARE(steps, (QList<prefs::FileStep>{prefs::FileStep::Read, prefs::FileStep::Read}));
    QCOMPARE(kindAt(prefsPath()), kindAfter);
    QCOMPARE(linkTargetAt(prefsPath()), linkTarget);
    QCOMPARE(entries(), QStringList{u"Ratix.prefs"_s});
    QCOMPARE(entriesIn(outside.path()), outsideEntries);
    if (swap == Swap::LinkToOutsideFile)
        QCOMPARE(fileTextAt(target), QByteArray("X=outside\n"));
#else
    QSKIP("The swaps made here are Unix things");
#endif
}

void tst_PrefsStore::permissionBits_data()
{
    QTest::addColumn<bool>("fileBefore");
    QTest::addColumn<int>("bitsBefore");
    QTest::addColumn<int>("umaskBits");
    QTest::addColumn<int>("bitsAfter");
    QTest::addColumn<bool>("anotherUsersFile");

    QTest::newRow("new file: 0666 less the umask") << false << 0 << 027 << 0640 << false;
    QTest::newRow("old bits beyond the umask kept") << true << 0664 << 022 << 0664 << false;
    QTest::newRow("old private bits kept") << true << 0600 << 022 << 0600 << false;
    QTest::newRow("another user's file saved by root") << true << 0640 << 022 << 0640 << true;
}

// The file's owner and group are the program's when it makes the file, and stay whoever's they were when it
// replaces one: a save by root in a user's folder leaves the user's file the user's, to save again.
void tst_PrefsStore::permissionBits()
{
#ifdef Q_OS_UNIX
    QFETCH(bool, fileBefore);
    QFETCH(int, bitsBefore);
    QFETCH(int, umaskBits);
    QFETCH(int, bitsAfter);
    QFETCH(bool, anotherUsersFile);
    const QByteArray name = QFile::encodeName(prefsPath());
    if (fileBefore) {
        writeFile("X=1\n");
        QCOMPARE(::chmod(name.constData(), mode_t(bitsBefore)), 0);
    }
    if (anotherUsersFile) {
#ifdef Q_OS_LINUX
        if (geteuid() != 0)
            QSKIP("Only root may save a file that another user owns");
        QCOMPARE(::chown(QFile::encodeName(folder()).constData(), nobody, nogroup), 0);
        QCOMPARE(::chown(name.constData(), nobody, nogroup), 0);
#else
        QSKIP("Acting as another user is done the Linux way here");
#endif
    }
    const mode_t savedUmask = ::umask(mode_t(umaskBits));
    const auto restore = qScopeGuard([&] { ::umask(savedUmask); });
    WritePref(u"X"_s, u"2"_s);

    struct stat status;
    QCOMPARE(::stat(name.constData(), &status), 0);
    QCOMPARE(int(status.st_mode & 07777), bitsAfter);
    QCOMPARE(status.st_uid, anotherUsersFile ? nobody : geteuid());
    QCOMPARE(status.st_gid, anotherUsersFile ? nogroup : getegid());
    QCOMPARE(fileText(), withPlatformLineEnds("X=2\n"));

#ifdef Q_OS_LINUX
    if (anotherUsersFile) {
        {
            const ActingAs user(nobody, nogroup);
            WritePref(u"X"_s, u"3"_s);
        }
        QCOMPARE(fileText(), withPlatformLineEnds("X=3\n"));
        QCOMPARE(::stat(name.constData(), &status), 0);
        QCOMPARE(status.st_uid, nobody);
        QCOMPARE(int(status.st_mode & 07777), bitsAfter);
    }
#endif
#else
    QSKIP("Permission bits are a Unix thing");
#endif
}

void tst_PrefsStore::groupKeptWhereTheUserIsInIt_data()
{
    QTest::addColumn<int>("fileOwner");
    QTest::addColumn<bool>("userInGroup");
    QTest::addColumn<int>("bitsBefore");
    QTest::addColumn<bool>("setGroupIdFolder");
    QTest::addColumn<QByteArray>("listBefore");
    QTest::addColumn<int>("groupAfter");
    QTest::addColumn<int>("bitsAfter");
    QTest::addColumn<QByteArray>("listAfter");
    QTest::addColumn<bool>("newGroupMayRead");
    QTest::addColumn<bool>("oldGroupMayRead");

    QTest::newRow("another user's file, the user in its group")
        << 4241 << true << 0660 << false << QByteArray() << 4242 << 0660 << QByteArray() << true << true;
    // The user's own file, in a group the administrator chose and the user is not in: the file takes the
    // user's group (or a set-group-id folder's), and the old group's members count as everybody else. Neither
    // gets more than both had.
    QTest::newRow("not in its group, 0660")
        << 65534 << false << 0660 << false << QByteArray() << 65534 << 0600 << QByteArray() << false << false;
    QTest::newRow("not in its group, 0640")
        << 65534 << false << 0640 << false << QByteArray() << 65534 << 0600 << QByteArray() << false << false;
    QTest::newRow("not in its group, 0664")
        << 65534 << false << 0664 << false << QByteArray() << 65534 << 0644 << QByteArray() << true << true;
    QTest::newRow("not in its group, which others outrank, 0606")
        << 65534 << false << 0606 << false << QByteArray() << 65534 << 0600 << QByteArray() << false << false;
    QTest::newRow("not in its group, in a set-group-id folder")
        << 65534 << false << 0640 << true << QByteArray() << 4244 << 0600 << QByteArray() << false << false;
#ifdef Q_OS_LINUX
    // Each list also lets a named user read, which it keeps; its mask stands in the group bits and stays.
    const auto list = [](quint16 group, quint16 others, std::optional<quint16> usersGroup = std::nullopt) {
        QList<AccessEntry> entries{
            {kUserObject, 6, kNoId}, {kNamedUser, 4, 4250}, {kGroupObject, group, kNoId}};
        if (usersGroup)
            entries.append({kNamedGroup, *usersGroup, nogroup});
        entries.append({{kMask, 6, kNoId}, {kOther, others, kNoId}});
        return accessList(entries);
    };
    QTest::newRow("not in its group, a list")
        << 65534 << false << 0660 << false << list(6, 0) << 65534 << 0660 << list(0, 0) << false << false;
    QTest::newRow("not in its group, a list that lets others read")
        << 65534 << false << 0664 << false << list(6, 4) << 65534 << 0664 << list(4, 4) << true << true;
    QTest::newRow("not in its group, a list that shuts out its group")
        << 65534 << false << 0664 << false << list(0, 4) << 65534 << 0660 << list(0, 0) << false << false;
    QTest::newRow("not in its group, a list that shuts out the user's group")
        << 65534 << false << 0664 << false << list(6, 4, 0) << 65534 << 0664 << list(0, 4, 0) << false
        << true;
#endif
}

// A user who may not give the file away still saves it: the file becomes the user's, as a new one would,
// and keeps its group where the user is in that group. A group it cannot keep gains nothing by the save,
// and neither does the group it had.
void tst_PrefsStore::groupKeptWhereTheUserIsInIt()
{
#ifdef Q_OS_LINUX
    QFETCH(int, fileOwner);
    QFETCH(bool, userInGroup);
    QFETCH(int, bitsBefore);
    QFETCH(bool, setGroupIdFolder);
    QFETCH(QByteArray, listBefore);
    QFETCH(int, groupAfter);
    QFETCH(int, bitsAfter);
    QFETCH(QByteArray, listAfter);
    QFETCH(bool, newGroupMayRead);
    QFETCH(bool, oldGroupMayRead);
    if (geteuid() != 0)
        QSKIP("Setting up a file for another user takes root");
    constexpr gid_t fileGroup = 4242;
    constexpr gid_t folderGroup = 4244;
    constexpr uid_t namedUser = 4250;
    constexpr uid_t aMemberOfTheGroup = 4251;
    const QByteArray name = QFile::encodeName(prefsPath());
    const QByteArray folderName = QFile::encodeName(folder());
    writeFile("X=1\n");
    QCOMPARE(::chown(folderName.constData(), nobody, setGroupIdFolder ? folderGroup : nogroup), 0);
    QCOMPARE(::chmod(folderName.constData(), setGroupIdFolder ? 02755 : 0755), 0);
    QCOMPARE(::chown(name.constData(), uid_t(fileOwner), fileGroup), 0);
    QCOMPARE(::chmod(name.constData(), mode_t(bitsBefore)), 0);
    if (!listBefore.isEmpty() && !setAttribute(prefsPath(), "system.posix_acl_access", listBefore))
        QSKIP("This file system keeps no access lists");

    {
        const ActingAs user(nobody, nogroup, userInGroup ? QList<gid_t>{fileGroup} : QList<gid_t>{});
        WritePref(u"X"_s, u"2"_s);
    }

    QCOMPARE(fileText(), withPlatformLineEnds("X=2\n"));
    struct stat status;
    QCOMPARE(::stat(name.constData(), &status), 0);
    QCOMPARE(status.st_uid, nobody);
    QCOMPARE(int(status.st_gid), groupAfter);
    QCOMPARE(int(status.st_mode & 07777), bitsAfter);
    QCOMPARE(attributeOf(prefsPath(), "system.posix_acl_access"), listAfter);
    QCOMPARE(mayOpen(prefsPath(), O_RDONLY, aMemberOfTheGroup, gid_t(groupAfter)), newGroupMayRead);
    QCOMPARE(mayOpen(prefsPath(), O_RDONLY, aMemberOfTheGroup, fileGroup), oldGroupMayRead);
    if (!listAfter.isEmpty())
        QVERIFY(mayOpen(prefsPath(), O_RDONLY, namedUser, fileGroup));
    QCOMPARE(entries(), QStringList{u"Ratix.prefs"_s});
#else
    QSKIP("Acting as another user is done the Linux way here");
#endif
}

void tst_PrefsStore::linkInSharedStickyFolder_data()
{
    QTest::addColumn<bool>("sticky");
    QTest::addColumn<int>("linkOwner");
    QTest::addColumn<bool>("followed");

    QTest::newRow("the program's own link") << true << 0 << true;
    QTest::newRow("the folder owner's link") << true << 65534 << true;
    QTest::newRow("another user's link") << true << 4243 << false;
    QTest::newRow("another user's link, folder not sticky") << false << 4243 << true;
}

// In a folder that everyone may write to and that has the sticky bit, a link is followed only where the
// system itself would follow it: the program's own, or the folder owner's.
void tst_PrefsStore::linkInSharedStickyFolder()
{
#ifdef Q_OS_UNIX
    QFETCH(bool, sticky);
    QFETCH(int, linkOwner);
    QFETCH(bool, followed);
    if (geteuid() != 0)
        QSKIP("Links of other users are made as root");
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString real = elsewhere.filePath(u"real.prefs"_s);
    writeFileAt(real, "X=1\n");
    const QByteArray folderName = QFile::encodeName(folder());
    QCOMPARE(::chown(folderName.constData(), nobody, nogroup), 0);
    QCOMPARE(::chmod(folderName.constData(), sticky ? 01777 : 0777), 0);
    const QByteArray link = QFile::encodeName(prefsPath());
    QCOMPARE(::symlink(QFile::encodeName(real).constData(), link.constData()), 0);
    QCOMPARE(::lchown(link.constData(), uid_t(linkOwner), gid_t(linkOwner)), 0);

    QCOMPARE(ReadPref(u"X"_s), followed ? u"1"_s : QString());
    WritePref(u"X"_s, u"2"_s);

    QCOMPARE(fileTextAt(real), followed ? withPlatformLineEnds("X=2\n") : QByteArray("X=1\n"));
    QCOMPARE(kindAt(prefsPath()), u"link"_s);
    QCOMPARE(PrefsFilePath(), QDir::toNativeSeparators(prefsPath()));
    QCOMPARE(entries(), QStringList{u"Ratix.prefs"_s});
#else
    QSKIP("Symbolic links as made here are Unix things");
#endif
}

void tst_PrefsStore::killedSavesLeftoversRemoved_data()
{
    QTest::addColumn<bool>("fileBefore");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Beside>("beside");
    QTest::addColumn<bool>("removed");

    const QString killedSave = u"Ratix.prefs.0a1b2c3d.tmp"_s;
    QTest::newRow("a killed save's file") << true << killedSave << Beside::UnlockedFile << true;
    QTest::newRow("a killed save's file, no settings file")
        << false << killedSave << Beside::UnlockedFile << true;
    QTest::newRow("an older save's shorter name")
        << true << u"Ratix.prefs.5f.tmp"_s << Beside::UnlockedFile << true;
    QTest::newRow("a save still writing") << true << killedSave << Beside::LockedFile << false;
    QTest::newRow("a link under the pattern") << true << killedSave << Beside::Link << false;
    QTest::newRow("a second name of a file outside") << true << killedSave << Beside::HardLink << false;
    QTest::newRow("a folder under the pattern") << true << killedSave << Beside::Folder << false;
    QTest::newRow("a pipe under the pattern") << true << killedSave << Beside::Pipe << false;
    for (const char* other :
         {"Ratix.prefs.tmp", "Ratix.prefs..tmp", "Ratix.prefs.0A1B2C3D.tmp", "Ratix.prefs.123456789.tmp",
          "Ratix.prefs.12g4.tmp", "Ratix.prefs.1234.tmp.bak", "Ratix.prefs.1234.TMP", "Other.prefs.1234.tmp",
          "xRatix.prefs.1234.tmp", "Ratix.prefs-0a1b2c3d.tmp"}) {
        QTest::addRow("another name: %s", other)
            << true << QString::fromLatin1(other) << Beside::UnlockedFile << false;
    }
}

// What a killed save left beside the settings file (a temporary file that no save holds locked) goes with
// the next save, whatever its age; nothing else beside it is touched.
void tst_PrefsStore::killedSavesLeftoversRemoved()
{
#ifdef Q_OS_UNIX
    QFETCH(bool, fileBefore);
    QFETCH(QString, name);
    QFETCH(Beside, beside);
    QFETCH(bool, removed);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QString target = outside.filePath(u"target"_s);
    if (fileBefore)
        writeFile("X=1\n");
    const QString leftover = m_dir->filePath(name);
    int held = -1;
    const auto release = qScopeGuard([&] {
        if (held >= 0)
            ::close(held);
    });
    switch (beside) {
    case Beside::UnlockedFile:
        writeFileAt(leftover, "X=ha");
        break;
    case Beside::LockedFile:
        writeFileAt(leftover, "X=ha");
        held = ::open(QFile::encodeName(leftover).constData(), O_RDONLY | O_CLOEXEC);
        QCOMPARE(::flock(held, LOCK_EX | LOCK_NB), 0);
        break;
    case Beside::Link:
        writeFileAt(target, "X=outside\n");
        QVERIFY(QFile::link(target, leftover));
        break;
    case Beside::HardLink:
        writeFileAt(target, "X=outside\n");
        QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(leftover).constData()), 0);
        break;
    case Beside::Folder:
        QVERIFY(QDir(folder()).mkdir(name));
        break;
    case Beside::Pipe:
        QCOMPARE(::mkfifo(QFile::encodeName(leftover).constData(), 0600), 0);
        break;
    }
    const QString kindBefore = kindAt(leftover);

    WritePref(u"X"_s, u"2"_s);

    QCOMPARE(fileText(), withPlatformLineEnds("X=2\n"));
    QCOMPARE(kindAt(leftover), removed ? u"nothing"_s : kindBefore);
    QStringList expected{u"Ratix.prefs"_s};
    if (!removed)
        expected.append(name);
    expected.sort();
    QStringList found = entries();
    found.sort();
    QCOMPARE(found, expected);
    if (beside == Beside::Link || beside == Beside::HardLink)
        QCOMPARE(fileTextAt(target), QByteArray("X=outside\n"));
    if (beside == Beside::HardLink) {
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &status), 0);
        QCOMPARE(status.st_nlink, nlink_t(2));
    }
#else
    QSKIP("Locks and leftovers as made here are Unix things");
#endif
}

void tst_PrefsStore::unknownExecutablePath_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("nameItWouldGive");

    QTest::newRow("unknown") << QString() << u".prefs"_s;
    QTest::newRow("not absolute") << u"Ratix"_s << u"Ratix.prefs"_s;
}

// Where the executable is, is not known: no settings are kept at all. Taken as it stands, the path would
// name a file in the working folder; one that lies there is neither read nor written.
void tst_PrefsStore::unknownExecutablePath()
{
    QFETCH(QString, executable);
    QFETCH(QString, nameItWouldGive);
    if (executable.isEmpty())
        tk::SetExecutableFilePathUnknownForTesting();
    else
        tk::SetExecutableFilePathForTesting(executable);
    QTemporaryDir working;
    QVERIFY(working.isValid());
    writeFileAt(working.filePath(nameItWouldGive), "X=1\n");
    const QString savedWorking = QDir::currentPath();
    QVERIFY(QDir::setCurrent(working.path()));
    const auto restoreWorking = qScopeGuard([&] { QDir::setCurrent(savedWorking); });

    QCOMPARE(ReadPref(u"X"_s), QString());
    QCOMPARE(PrefsFilePath(), QString());
    WritePref(u"X"_s, u"2"_s);

    QCOMPARE(entriesIn(working.path()), QStringList{nameItWouldGive});
    QCOMPARE(fileTextAt(working.filePath(nameItWouldGive)), QByteArray("X=1\n"));
}

void tst_PrefsStore::longExecutablePath_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("kept");

    QTest::newRow("4,090 characters") << 4090 << true;
    QTest::newRow("4,095 characters") << 4095 << true;
    QTest::newRow("its folder as long as the system takes") << 4101 << true;
    QTest::newRow("its folder one longer than the system takes") << 4102 << false;
}

// Reading and writing agree on which executable paths keep settings, also where the settings file's own
// full path is longer than the system takes.
void tst_PrefsStore::longExecutablePath()
{
#ifdef Q_OS_UNIX
    QFETCH(int, length);
    QFETCH(bool, kept);
    const DeepFolder deep(folder(), length - int(qstrlen("/Ratix")));
    QVERIFY(deep.isValid());
    const QString executable = deep.path() + u"/Ratix"_s;
    QCOMPARE(executable.size(), length);
    tk::SetExecutableFilePathForTesting(executable);
    QVERIFY(deep.write("Ratix.prefs", "X=1\n"));

    QCOMPARE(ReadPref(u"X"_s), kept ? u"1"_s : QString());
    QCOMPARE(PrefsFilePath().isEmpty(), !kept);
    WritePref(u"X"_s, u"2"_s);

    QCOMPARE(deep.text("Ratix.prefs"), kept ? withPlatformLineEnds("X=2\n") : QByteArray("X=1\n"));
    QCOMPARE(ReadPref(u"X"_s), kept ? u"2"_s : QString());
    QCOMPARE(deep.entries(), QList<QByteArray>{"Ratix.prefs"});
#else
    QSKIP("Folders deeper than the system's path length are made the Unix way here");
#endif
}

void tst_PrefsStore::longExecutableName_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("character");
    QTest::addColumn<bool>("plainTemporaryName");

    QTest::newRow("236 bytes, the longest with a plain temporary name") << 236 << u"r"_s << true;
    QTest::newRow("237 bytes") << 237 << u"r"_s << false;
    QTest::newRow("249 bytes, the longest whose settings name fits") << 249 << u"r"_s << false;
    QTest::newRow("250 bytes, a settings name too long") << 250 << u"r"_s << false;
    // Shortened, the name would end in half of an "é".
    QTest::newRow("241 bytes of two-byte characters") << 241 << u"é"_s << false;
}

// Every executable name whose settings file the system can name keeps its settings, also where the save's
// temporary name would be too long as it stands. A killed save's leftover of such a name goes with the next
// save of that name, and not with the save of another long name that starts alike.
void tst_PrefsStore::longExecutableName()
{
#ifdef Q_OS_UNIX
    QFETCH(int, length);
    QFETCH(QString, character);
    QFETCH(bool, plainTemporaryName);
    const QString stem = character.repeated(int(length - 1) / int(character.toUtf8().size()));
    QCOMPARE(stem.toUtf8().size(), length - 1);
    if (length > 249) {
        tk::SetExecutableFilePathForTesting(m_dir->filePath(stem + u'A'));
        WritePref(u"X"_s, u"1"_s);
        QCOMPARE(ReadPref(u"X"_s), QString());
        QCOMPARE(entries(), QStringList());
        return;
    }
    const QStringList executables{stem + u'A', stem + u'B'};
    QStringList settingsFiles;
    QStringList temporaries;
    prefs::SetFileStepHookForTesting([&](prefs::FileStep step, int, const QByteArray&) {
        if (step != prefs::FileStep::Rename)
            return;
        for (const QString& entry : entriesIn(folder())) {
            if (!settingsFiles.contains(entry))
                temporaries.append(entry);
        }
    });
    for (const QString& executable : executables) {
        tk::SetExecutableFilePathForTesting(m_dir->filePath(executable));
        settingsFiles.append(executable + u".prefs"_s);
        WritePref(u"X"_s, executable.right(1));
    }
    prefs::SetFileStepHookForTesting({});

    QCOMPARE(temporaries.size(), 2);
    QCOMPARE_NE(temporaries[0], temporaries[1]);
    for (qsizetype i = 0; i < temporaries.size(); ++i) {
        const QString& temporary = temporaries[i];
        // "<settings name>.<8 hex>.tmp", or the start of the name, 16 hex of its hash, "-", 8 hex, ".tmp".
        const QRegularExpression form(
            plainTemporaryName
                ? QRegularExpression::anchoredPattern(QRegularExpression::escape(settingsFiles[i]) +
                                                      u"\\.[0-9a-f]{8}\\.tmp"_s)
                : QRegularExpression::anchoredPattern(u"r*é*\\.[0-9a-f]{16}-[0-9a-f]{8}\\.tmp"_s));
        QVERIFY2(form.match(temporary).hasMatch(), qPrintable(temporary));
        QVERIFY(QFile::encodeName(temporary).size() <= 255);
        QVERIFY(!temporary.contains(QChar::ReplacementCharacter));
        writeFileAt(m_dir->filePath(temporary), "X=ha");
    }
    tk::SetExecutableFilePathForTesting(m_dir->filePath(executables[0]));
    QCOMPARE(ReadPref(u"X"_s), u"A"_s);
    WritePref(u"X"_s, u"a"_s);
    QVERIFY(!QFileInfo::exists(m_dir->filePath(temporaries[0])));
    QVERIFY(QFileInfo::exists(m_dir->filePath(temporaries[1])));

    tk::SetExecutableFilePathForTesting(m_dir->filePath(executables[1]));
    QCOMPARE(ReadPref(u"X"_s), u"B"_s);
    WritePref(u"X"_s, u"b"_s);
    QCOMPARE(ReadPref(u"X"_s), u"b"_s);
    QStringList found = entries();
    found.sort();
    QCOMPARE(found, settingsFiles);
#else
    QSKIP("Temporary names are the Unix store's own");
#endif
}

// A save that starts while another one is about to rename its new file (another copy of the program,
// closing at that moment) leaves that file alone: the other save's value still lands.
void tst_PrefsStore::saveDuringAnotherSavesRename()
{
#ifdef Q_OS_UNIX
    writeFile("X=1\n");
    bool otherSaveRan = false;
    prefs::SetFileStepHookForTesting([&](prefs::FileStep step, int, const QByteArray&) {
        if (step != prefs::FileStep::Rename || otherSaveRan)
            return;
        otherSaveRan = true;
        WritePref(u"Other"_s, u"1"_s);
    });

    WritePref(u"X"_s, u"2"_s);

    QVERIFY(otherSaveRan);
    QCOMPARE(ReadPref(u"X"_s), u"2"_s);
    QCOMPARE(entries(), QStringList{u"Ratix.prefs"_s});
#else
    QSKIP("The step before the rename is the Unix store's own");
#endif
}

void tst_PrefsStore::accessListKept_data()
{
    QTest::addColumn<bool>("listOnFile");
    QTest::addColumn<bool>("listFromFolder");
    QTest::addColumn<bool>("nobodyMayWrite");
    QTest::addColumn<bool>("usersMayWrite");

    // root:users, 0660. The list gives nobody read and write and the group users read only; its mask, read
    // and write, stands in the group bits.
    QTest::newRow("a file with a list") << true << false << true << false;
    // The folder's default list would give nobody write on every new file.
    QTest::newRow("a file with none, in a folder that gives one") << false << true << false << true;
}

// A save keeps who may write the file: its access list, where it has one, and none where it has none. The
// bits read as before.
void tst_PrefsStore::accessListKept()
{
#ifdef Q_OS_LINUX
    QFETCH(bool, listOnFile);
    QFETCH(bool, listFromFolder);
    QFETCH(bool, nobodyMayWrite);
    QFETCH(bool, usersMayWrite);
    if (geteuid() != 0)
        QSKIP("Checking who may write takes root");
    const QByteArray nobodyMayReadWrite = accessList({{kUserObject, 6, kNoId},
                                                      {kNamedUser, 6, nobody},
                                                      {kGroupObject, 4, kNoId},
                                                      {kMask, 6, kNoId},
                                                      {kOther, 0, kNoId}});
    writeFile("X=1\n");
    QCOMPARE(::chmod(QFile::encodeName(prefsPath()).constData(), 0660), 0);
    QCOMPARE(::chown(QFile::encodeName(prefsPath()).constData(), 0, users), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    if (listOnFile && !setAttribute(prefsPath(), "system.posix_acl_access", nobodyMayReadWrite))
        QSKIP("This file system keeps no access lists");
    const QByteArray fromFolder = accessList({{kUserObject, 7, kNoId},
                                              {kNamedUser, 7, nobody},
                                              {kGroupObject, 7, kNoId},
                                              {kMask, 7, kNoId},
                                              {kOther, 5, kNoId}});
    if (listFromFolder && !setAttribute(folder(), "system.posix_acl_default", fromFolder))
        QSKIP("This file system keeps no access lists");
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(prefsPath()).constData(), &status), 0);
    QCOMPARE(int(status.st_mode & 0777), 0660);

    WritePref(u"X"_s, u"2"_s);

    QCOMPARE(fileText(), withPlatformLineEnds("X=2\n"));
    QCOMPARE(attributeOf(prefsPath(), "system.posix_acl_access"),
             listOnFile ? nobodyMayReadWrite : QByteArray());
    QCOMPARE(::stat(QFile::encodeName(prefsPath()).constData(), &status), 0);
    QCOMPARE(int(status.st_mode & 0777), 0660);
    QCOMPARE(status.st_gid, users);
    QCOMPARE(mayWrite(prefsPath(), nobody, nogroup), nobodyMayWrite);
    QCOMPARE(mayWrite(prefsPath(), aMemberOfUsers, users), usersMayWrite);
#else
    QSKIP("Access lists are kept the Linux way");
#endif
}

// The user's own attributes of the file (a note, a tag of a file manager) stay with it.
void tst_PrefsStore::userAttributesKept()
{
#ifdef Q_OS_LINUX
    writeFile("X=1\n");
    if (!setAttribute(prefsPath(), "user.note", "kept by hand"))
        QSKIP("This file system keeps no user attributes");

    WritePref(u"X"_s, u"2"_s);

    QCOMPARE(fileText(), withPlatformLineEnds("X=2\n"));
    QCOMPARE(attributeOf(prefsPath(), "user.note"), QByteArray("kept by hand"));
#else
    QSKIP("Attributes are kept the Linux way");
#endif
}

// In a user namespace, a file whose owner the namespace cannot see shows as owned by the overflow id
// (65534). Where that id is itself mapped, giving the new file to it would hand it to a third user on the
// host: the file becomes the program's instead, as a new one would.
void tst_PrefsStore::overflowOwnerNotGivenAway()
{
#ifdef Q_OS_LINUX
    if (geteuid() != 0)
        QSKIP("Mapping a namespace's ids and a file of an unmapped owner take root");
    constexpr uid_t unmapped = 5000;
    writeFile("X=1\n");
    const QByteArray name = QFile::encodeName(prefsPath());
    QCOMPARE(::chmod(name.constData(), 0666), 0);
    QCOMPARE(::chown(name.constData(), unmapped, unmapped), 0);

    int ready[2];
    int mapped[2];
    QCOMPARE(::pipe2(ready, O_CLOEXEC), 0);
    QCOMPARE(::pipe2(mapped, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The child only: it has one thread, as a new user namespace needs.
        char go = 0;
        const bool unshared = ::unshare(CLONE_NEWUSER) == 0;
        if (::write(ready[1], unshared ? "1" : "0", 1) != 1 || !unshared || ::read(mapped[0], &go, 1) != 1 ||
            go != '1')
            ::_exit(2);
        struct stat seen;
        if (::stat(name.constData(), &seen) != 0 || seen.st_uid != nobody)
            ::_exit(3);
        WritePref(u"X"_s, u"2"_s);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(mapped[0]);
    char unshared = 0;
    const bool childReady = ::read(ready[0], &unshared, 1) == 1 && unshared == '1';
    bool mapsWritten = false;
    if (childReady) {
        // Root and the overflow id are mapped to themselves; 5000 is not mapped.
        const QByteArray map = "0 0 1\n65534 65534 1\n";
        mapsWritten = true;
        for (const char* kind : {"uid_map", "gid_map"}) {
            QFile mapFile(u"/proc/%1/%2"_s.arg(child).arg(QLatin1StringView(kind)));
            mapsWritten =
                mapsWritten && mapFile.open(QIODevice::WriteOnly) && mapFile.write(map) == map.size();
        }
    }
    const bool told = ::write(mapped[1], mapsWritten ? "1" : "0", 1) == 1;
    int status = 0;
    ::waitpid(child, &status, 0);
    for (const int end : {ready[0], mapped[1]})
        ::close(end);
    if (!childReady)
        QSKIP("This system allows no new user namespace");
    QVERIFY(mapsWritten && told);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);

    QCOMPARE(fileText(), withPlatformLineEnds("X=2\n"));
    struct stat after;
    QCOMPARE(::stat(name.constData(), &after), 0);
    QCOMPARE(after.st_uid, uid_t(0));
    QCOMPARE(after.st_gid, gid_t(0));
    QCOMPARE(int(after.st_mode & 0777), 0666);
#else
    QSKIP("User namespaces are a Linux thing");
#endif
}

void tst_PrefsStore::shutOutUserNeverOpensTheNewFile_data()
{
    QTest::addColumn<bool>("listFromFolder");
    QTest::addColumn<bool>("listOnFile");
    QTest::addColumn<int>("savedBy");
    QTest::addColumn<int>("shutOutUser");
    QTest::addColumn<int>("shutOutGroup");

    constexpr int root = 0, owner = 4260, aMemberOfTheGroup = 4251, theGroup = 4242;
    // A file without a list in a folder whose default list would let nobody read and write every new file.
    QTest::newRow("the folder's default list names nobody")
        << true << false << root << int(nobody) << int(nogroup);
    // The file's list lets nobody in and shuts out the file's own group.
    QTest::newRow("the file's list shuts out its group, saved by root")
        << false << true << root << aMemberOfTheGroup << theGroup;
    QTest::newRow("the file's list shuts out its group, saved by its owner")
        << false << true << owner << aMemberOfTheGroup << theGroup;
}

// The replacement's new file never lets in anyone whom the finished file shuts out: a descriptor opened on
// it at any moment would write into the settings file once it has taken the name.
void tst_PrefsStore::shutOutUserNeverOpensTheNewFile()
{
#ifdef Q_OS_LINUX
    QFETCH(bool, listFromFolder);
    QFETCH(bool, listOnFile);
    QFETCH(int, savedBy);
    QFETCH(int, shutOutUser);
    QFETCH(int, shutOutGroup);
    if (geteuid() != 0)
        QSKIP("Acting as other users takes root");
    constexpr gid_t fileGroup = 4242;
    const uid_t fileOwner = uid_t(savedBy);
    const QByteArray name = QFile::encodeName(prefsPath());
    const QByteArray folderName = QFile::encodeName(folder());
    writeFile("X=1\n");
    QCOMPARE(::chown(name.constData(), fileOwner, fileGroup), 0);
    QCOMPARE(::chmod(name.constData(), 0660), 0);
    QCOMPARE(::chown(folderName.constData(), fileOwner, fileGroup), 0);
    QCOMPARE(::chmod(folderName.constData(), 0755), 0);
    const QByteArray nobodyInGroupOut = accessList({{kUserObject, 6, kNoId},
                                                    {kNamedUser, 6, nobody},
                                                    {kGroupObject, 0, kNoId},
                                                    {kMask, 6, kNoId},
                                                    {kOther, 0, kNoId}});
    if (listOnFile && !setAttribute(prefsPath(), "system.posix_acl_access", nobodyInGroupOut))
        QSKIP("This file system keeps no access lists");
    const QByteArray nobodyMayReadWrite = accessList({{kUserObject, 7, kNoId},
                                                      {kNamedUser, 6, nobody},
                                                      {kGroupObject, 0, kNoId},
                                                      {kMask, 6, kNoId},
                                                      {kOther, 0, kNoId}});
    if (listFromFolder && !setAttribute(folder(), "system.posix_acl_default", nobodyMayReadWrite))
        QSKIP("This file system keeps no access lists");

    QList<prefs::FileStep> steps;
    QStringList openedBy;
    prefs::SetFileStepHookForTesting([&](prefs::FileStep step, int folder, const QByteArray& name) {
        if (step < prefs::FileStep::Created || step > prefs::FileStep::BitsGiven)
            return;
        steps.append(step);
        for (const int access : {O_RDONLY, O_WRONLY}) {
            if (mayOpenAt(folder, name, access, uid_t(shutOutUser), gid_t(shutOutGroup)))
                openedBy.append(
                    u"step %1, %2"_s.arg(int(step)).arg(access == O_RDONLY ? u"read"_s : u"write"_s));
        }
    });
    {
        const ActingAs saver(fileOwner, fileGroup);
        WritePref(u"X"_s, u"2"_s);
    }
    prefs::SetFileStepHookForTesting({});

    QCOMPARE(fileText(), withPlatformLineEnds("X=2\n"));
    QCOMPARE(steps, (QList<prefs::FileStep>{prefs::FileStep::Created, prefs::FileStep::OwnerGiven,
                                            prefs::FileStep::AccessListGiven, prefs::FileStep::BitsGiven}));
    QCOMPARE(openedBy, QStringList());

    // Between the steps too: the shut-out user keeps opening every new file in the folder while saves run.
    std::atomic<bool> saving = true;
    std::atomic<int> opened = 0;
    std::thread intruder([&] {
        const ActingAs shutOut{uid_t(shutOutUser), gid_t(shutOutGroup)};
        while (saving) {
            for (const QString& entry : entriesIn(folder())) {
                const QByteArray path = QFile::encodeName(m_dir->filePath(entry));
                for (const int access : {O_RDONLY, O_WRONLY}) {
                    const int fd =
                        entry.endsWith(u".tmp"_s) ? ::open(path.constData(), access | O_CLOEXEC) : -1;
                    if (fd >= 0 && ::close(fd) == 0)
                        ++opened;
                }
            }
        }
    });
    {
        const ActingAs saver(fileOwner, fileGroup);
        for (int save = 3; save <= 100; ++save)
            WritePref(u"X"_s, QString::number(save));
    }
    saving = false;
    intruder.join();
    QCOMPARE(opened.load(), 0);
    QCOMPARE(fileText(), withPlatformLineEnds("X=100\n"));
    QVERIFY(!mayOpen(prefsPath(), O_RDONLY, uid_t(shutOutUser), gid_t(shutOutGroup)));
    struct stat status;
    QCOMPARE(::stat(name.constData(), &status), 0);
    QCOMPARE(status.st_uid, fileOwner);
    QCOMPARE(status.st_gid, fileGroup);
    QCOMPARE(int(status.st_mode & 07777), 0660);
    QCOMPARE(attributeOf(prefsPath(), "system.posix_acl_access"),
             listOnFile ? nobodyInGroupOut : QByteArray());
#else
    QSKIP("Acting as other users is done the Linux way here");
#endif
}

void tst_PrefsStore::attributeCallsRefused_data()
{
    QTest::addColumn<long>("call");
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("listFromFolder");
    QTest::addColumn<bool>("listOnFile");
    QTest::addColumn<bool>("saved");

#ifdef Q_OS_LINUX
    // A FUSE mount with read-only attributes refuses every removal.
    QTest::newRow("removal refused, the new file has no list")
        << long(SYS_fremovexattr) << EACCES << false << false << true;
    // The folder's default list stays on the new file and would let nobody in with the old bits.
    QTest::newRow("removal refused, the folder gave the new file a list")
        << long(SYS_fremovexattr) << EACCES << true << false << false;
    // The SMB client keeps a file's list without listing it.
    QTest::newRow("a list that is not listed") << long(SYS_flistxattr) << EOPNOTSUPP << false << true << true;
#endif
}

// A file system that refuses a change of attributes fails a save only where the save would otherwise give
// somebody more than the old file did; a list it keeps without listing it is kept all the same.
void tst_PrefsStore::attributeCallsRefused()
{
#ifdef Q_OS_LINUX
    QFETCH(long, call);
    QFETCH(int, error);
    QFETCH(bool, listFromFolder);
    QFETCH(bool, listOnFile);
    QFETCH(bool, saved);
    writeFile("X=1\n");
    QCOMPARE(::chmod(QFile::encodeName(prefsPath()).constData(), 0640), 0);
    const QByteArray list = accessList({{kUserObject, 6, kNoId},
                                        {kNamedUser, 6, nobody},
                                        {kGroupObject, 4, kNoId},
                                        {kMask, 6, kNoId},
                                        {kOther, 0, kNoId}});
    if (listOnFile && !setAttribute(prefsPath(), "system.posix_acl_access", list))
        QSKIP("This file system keeps no access lists");
    if (listFromFolder && !setAttribute(folder(), "system.posix_acl_default", list))
        QSKIP("This file system keeps no access lists");

    if (!runWithCallRefused(call, error, [] { WritePref(u"X"_s, u"2"_s); }))
        QSKIP("This system refuses no single call on request");

    QCOMPARE(fileText(), saved ? withPlatformLineEnds("X=2\n") : QByteArray("X=1\n"));
    QCOMPARE(attributeOf(prefsPath(), "system.posix_acl_access"), listOnFile ? list : QByteArray());
    struct stat status;
    QCOMPARE(::stat(QFile::encodeName(prefsPath()).constData(), &status), 0);
    QCOMPARE(int(status.st_mode & 07777), listOnFile ? 0660 : 0640);
    QCOMPARE(entries(), QStringList{u"Ratix.prefs"_s});
#else
    QSKIP("Attributes are kept the Linux way");
#endif
}

// A file system that keeps no attributes at all (ramfs, a vfat stick) saves as any other.
void tst_PrefsStore::fileSystemWithoutAttributes()
{
#ifdef Q_OS_LINUX
    if (geteuid() != 0)
        QSKIP("Mounting a file system takes root");
    writeFile("X=1\n");
    const QByteArray folderName = QFile::encodeName(folder());
    bool mounted = false;
    QByteArray after;
    // Mounted on a thread with a mount namespace of its own, so that nothing outlives the test.
    std::thread([&] {
        mounted = ::unshare(CLONE_NEWNS) == 0 &&
                  ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                  ::mount("ramfs", folderName.constData(), "ramfs", 0, nullptr) == 0;
        if (!mounted)
            return;
        writeFile("X=1\n");
        WritePref(u"X"_s, u"2"_s);
        after = fileText() + entries().join(u',').toUtf8();
        ::umount(folderName.constData());
    }).join();
    if (!mounted)
        QSKIP("No ramfs can be mounted here");

    QCOMPARE(after, withPlatformLineEnds("X=2\n") + "Ratix.prefs");
    QCOMPARE(fileText(), QByteArray("X=1\n"));
#else
    QSKIP("Mounting is done the Linux way here");
#endif
}

void tst_PrefsStore::folderReachedButNotListed_data()
{
    QTest::addColumn<int>("folderBits");
    QTest::addColumn<int>("fileBits");
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<bool>("saved");

    // The user may search the folder, and read and write the file, but not list the folder.
    QTest::newRow("searched only") << 0711 << 0666 << false << false;
    QTest::newRow("searched and written to") << 0733 << 0644 << false << true;
    // The settings file is a link to a file in such a folder.
    QTest::newRow("a link's end, searched only") << 0711 << 0666 << true << false;
    QTest::newRow("a link's end, searched and written to") << 0733 << 0644 << true << true;
}

// In a folder that the user may reach but not list, the settings are found and read by name, and saved
// where the folder takes new files. What a killed save left there cannot be found, so it stays.
void tst_PrefsStore::folderReachedButNotListed()
{
#ifdef Q_OS_LINUX
    QFETCH(int, folderBits);
    QFETCH(int, fileBits);
    QFETCH(bool, throughLink);
    QFETCH(bool, saved);
    if (geteuid() != 0)
        QSKIP("Acting as another user takes root");
    const QString place = throughLink ? m_dir->filePath(u"end"_s) : folder();
    const QString file = place + u"/Ratix.prefs"_s;
    if (throughLink) {
        QVERIFY(QDir(folder()).mkdir(u"end"_s));
        QVERIFY(QFile::link(file, prefsPath()));
        QCOMPARE(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    }
    const QByteArray stored = "X=100\nY=120\nWhat=3\nValue=50\n";
    writeFileAt(file, stored);
    const QByteArray name = QFile::encodeName(file);
    QCOMPARE(::chown(name.constData(), nobody, nogroup), 0);
    QCOMPARE(::chmod(name.constData(), mode_t(fileBits)), 0);
    writeFileAt(place + u"/Ratix.prefs.0a1b2c3d.tmp"_s, "X=ha");
    QCOMPARE(::chmod(QFile::encodeName(place).constData(), mode_t(folderBits)), 0);

    QStringList values;
    QString path;
    {
        const ActingAs user(nobody, nogroup);
        for (const QString& key : {u"X"_s, u"Y"_s, u"What"_s, u"Value"_s})
            values.append(ReadPref(key));
        path = PrefsFilePath();
        WritePref(u"X"_s, u"5"_s);
    }

    QCOMPARE(values, (QStringList{u"100"_s, u"120"_s, u"3"_s, u"50"_s}));
    QCOMPARE(path, QDir::toNativeSeparators(prefsPath()));
    QCOMPARE(fileTextAt(file), saved ? withPlatformLineEnds("X=5\nY=120\nWhat=3\nValue=50\n") : stored);
    QCOMPARE(entriesIn(place), (QStringList{u"Ratix.prefs"_s, u"Ratix.prefs.0a1b2c3d.tmp"_s}));
    QCOMPARE(kindAt(prefsPath()), throughLink ? u"link"_s : u"plain file"_s);
    struct stat status;
    QCOMPARE(::stat(name.constData(), &status), 0);
    QCOMPARE(status.st_uid, nobody);
    QCOMPARE(int(status.st_mode & 07777), fileBits);
#else
    QSKIP("Acting as another user is done the Linux way here");
#endif
}

QTEST_APPLESS_MAIN(tst_PrefsStore)
#include "tst_prefsstore.moc"
