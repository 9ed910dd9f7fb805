#include "PrefsStore.h"

#include "toolkit/ExecutablePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace prefs {

namespace {

constexpr QByteArrayView kByteOrderMark = "\xEF\xBB\xBF";

QByteArrayView KeyOf(QByteArrayView line)
{
    const qsizetype equals = line.indexOf('=');
    return equals < 0 ? line : line.first(equals);
}

QList<QByteArray>::iterator FirstLineOf(QList<QByteArray>& lines, QByteArrayView key)
{
    return std::find_if(lines.begin(), lines.end(),
                        [key](const QByteArray& line) { return KeyOf(line) == key; });
}

// QString::fromUtf8 drops a leading U+FEFF, which in a value is the value's own.
QString FromUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes);
}

} // namespace

QString FileNameFor(QString executableFileName)
{
    executableFileName.remove(u".EXE"_s, Qt::CaseSensitive);
    executableFileName.remove(u".exe"_s, Qt::CaseSensitive);
    executableFileName.remove(u".Debug"_s, Qt::CaseSensitive);
    return executableFileName + u".prefs"_s;
}

QString OnOneLine(QString text)
{
    return text.replace(u'\r', u' ').replace(u'\n', u' ');
}

QList<QByteArray> Lines(QByteArrayView text)
{
    if (text.startsWith(kByteOrderMark))
        text = text.sliced(kByteOrderMark.size());
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        lines.append(text.sliced(start, i - start).toByteArray());
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.sliced(start).toByteArray());
    return lines;
}

QString ValueIn(QByteArrayView text, const QString& key)
{
    QList<QByteArray> lines = Lines(text);
    const auto line = FirstLineOf(lines, OnOneLine(key).toUtf8());
    if (line == lines.end())
        return {};
    const qsizetype equals = line->indexOf('=');
    return equals < 0 ? QString() : FromUtf8(line->sliced(equals + 1));
}

QByteArray WithPair(QByteArrayView text, const QString& key, const QString& value, QByteArrayView lineEnd)
{
    const QByteArray storedKey = OnOneLine(key).toUtf8();
    const QByteArray pair = storedKey + '=' + OnOneLine(value).toUtf8();
    QList<QByteArray> lines = Lines(text);
    if (const auto line = FirstLineOf(lines, storedKey); line != lines.end())
        *line = pair;
    else
        lines.append(pair);

    QByteArray result;
    if (text.startsWith(kByteOrderMark))
        result += kByteOrderMark;
    for (const QByteArray& line : std::as_const(lines)) {
        result += line;
        result += lineEnd;
    }
    return result;
}

} // namespace prefs

namespace {

struct PrefsPlace
{
    QString executablePath;
    QString fileName;
};

// Deliberately outside the callers' catch-all: a failure to learn the executable's name is the caller's.
PrefsPlace FormPrefsPlace()
{
    QString executablePath = tk::ExecutableFilePath();
    QString fileName = prefs::FileNameFor(QFileInfo(executablePath).fileName());
    return {std::move(executablePath), std::move(fileName)};
}

// The settings file's full path, or none when the executable's folder is missing.
std::optional<QString> PathOf(const PrefsPlace& place)
{
    const QDir folder = QFileInfo(place.executablePath).absoluteDir();
    if (!folder.exists())
        return std::nullopt;
    return folder.absoluteFilePath(place.fileName);
}

// What stands under the settings file's name. Only a plain file, or a symbolic link that leads to one, is
// ever opened: a pipe would block the program in open(), a device can be read without end, and replacing
// the end of a dangling link would create a file somewhere else. Anything else counts as a file that cannot
// be read, and is left as it is.
struct Occupant
{
    bool nameTaken = false;
    // The plain file at the end of any links, where reading and replacing go, so that a link stays a link;
    // empty when the name holds anything else.
    QString plainFile;
};

Occupant OccupantOf(const QString& path)
{
    const QFileInfo name(path);
    if (!name.exists() && !name.isSymLink())
        return {};
    if (!name.isFile())
        return {true, {}};
    return {true, name.canonicalFilePath()};
}

// The whole file, or none when it cannot be opened or read to its end: a partial read must never be taken
// for the file's content, or the next rewrite would lose the rest.
std::optional<QByteArray> ReadWhole(const QString& plainFile)
{
    QFile file;
#ifdef Q_OS_UNIX
    // The name was a plain file a moment ago, but may have been swapped since: O_NONBLOCK keeps a pipe from
    // blocking the open, O_NOFOLLOW refuses a new link, and the opened descriptor must still be a plain file.
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(plainFile).constData(),
                    O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::nullopt;
    struct stat status;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
#else
    file.setFileName(plainFile);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
#endif
    QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return text;
}

// QSaveFile writes a temporary file beside the target and renames it over the target on commit; dropped
// uncommitted, it removes the temporary file and the old file stays as it was. The explicit flush matters:
// commit() does not see a write error that only shows when its own final flush fails, and would rename a
// truncated file over the old one.
void ReplaceWhole(const QString& path, const QByteArray& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (file.write(text) != text.size() || !file.flush())
        return;
    file.commit();
}

} // namespace

QString ReadPref(const QString& key)
{
    const PrefsPlace place = FormPrefsPlace();
    try {
        const std::optional<QString> path = PathOf(place);
        if (!path)
            return {};
        const Occupant occupant = OccupantOf(*path);
        if (occupant.plainFile.isEmpty())
            return {};
        const std::optional<QByteArray> text = ReadWhole(occupant.plainFile);
        return text ? prefs::ValueIn(*text, key) : QString();
    } catch (...) {
        return {};
    }
}

void WritePref(const QString& key, const QString& value)
{
    const PrefsPlace place = FormPrefsPlace();
    try {
        const std::optional<QString> path = PathOf(place);
        if (!path)
            return;
        const Occupant occupant = OccupantOf(*path);
        if (!occupant.nameTaken) {
            ReplaceWhole(*path, prefs::WithPair({}, key, value, prefs::kPlatformLineEnd));
            return;
        }
        if (occupant.plainFile.isEmpty())
            return;
        const std::optional<QByteArray> oldText = ReadWhole(occupant.plainFile);
        if (!oldText)
            return;
        // At the link's end: a rename over the link itself would turn it into a plain file.
        ReplaceWhole(occupant.plainFile, prefs::WithPair(*oldText, key, value, prefs::kPlatformLineEnd));
    } catch (...) {
    }
}

QString PrefsFilePath()
{
    const PrefsPlace place = FormPrefsPlace();
    try {
        const std::optional<QString> path = PathOf(place);
        if (!path || !OccupantOf(*path).nameTaken)
            return {};
        return QDir::toNativeSeparators(*path);
    } catch (...) {
        return {};
    }
}
