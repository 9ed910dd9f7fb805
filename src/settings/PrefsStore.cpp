#include "PrefsStore.h"

#include "FileInFolder.h"
#include "toolkit/ExecutablePath.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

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

// The settings file's full path, or none when the executable's folder is unknown or missing.
std::optional<QString> PathOf(const PrefsPlace& place)
{
    const std::optional<QDir> folder = tk::FolderOfExecutable(place.executablePath);
    if (!folder || !folder->exists())
        return std::nullopt;
    return folder->absoluteFilePath(place.fileName);
}

// What stands under the settings file's name. Only a plain file, or a symbolic link that leads to one, is
// ever read: a pipe would block the program in open(), a device can be read without end, and replacing
// the end of a dangling link would create a file somewhere else. Anything else counts as a file that cannot
// be read, and is left as it is. All this may change before the file is read or replaced; FileInFolder
// checks again on what it actually opens.
struct Occupant
{
    bool nameTaken = false;
    // The plain file at the end of any links, resolved once: reading and replacing go there, so that a link
    // stays a link. Empty when the name holds anything else.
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
        const auto content = prefs::FileInFolder(occupant.plainFile).read(prefs::FileInFolder::Purpose::Read);
        return content ? prefs::ValueIn(content->text, key) : QString();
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
            prefs::FileInFolder(*path).replace(prefs::WithPair({}, key, value, prefs::kPlatformLineEnd),
                                               std::nullopt);
            return;
        }
        if (occupant.plainFile.isEmpty())
            return;
        // At the link's end: a rename onto the link itself would turn it into a plain file.
        const prefs::FileInFolder file(occupant.plainFile);
        const auto oldContent = file.read(prefs::FileInFolder::Purpose::Rewrite);
        if (!oldContent)
            return;
        file.replace(prefs::WithPair(oldContent->text, key, value, prefs::kPlatformLineEnd),
                     oldContent->permissions);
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
