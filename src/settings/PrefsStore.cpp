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

// The settings file's full path, or none where the executable's folder is unknown. Whether the folder is
// there is FileInFolder's to find out, when it opens it.
std::optional<QString> PathOf(const PrefsPlace& place)
{
    const std::optional<QDir> folder = tk::FolderOfExecutable(place.executablePath);
    if (!folder)
        return std::nullopt;
    return folder->absoluteFilePath(place.fileName);
}

} // namespace

QString ReadPref(const QString& key)
{
    const PrefsPlace place = FormPrefsPlace();
    try {
        const std::optional<QString> path = PathOf(place);
        if (!path)
            return {};
        const prefs::FileInFolder file(*path);
        const auto content = file.read(prefs::FileInFolder::Purpose::Read);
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
        const prefs::FileInFolder file(*path);
        switch (file.kind()) {
        case prefs::FileInFolder::Kind::Nothing:
            file.replace(prefs::WithPair({}, key, value, prefs::kPlatformLineEnd), std::nullopt);
            return;
        case prefs::FileInFolder::Kind::Other:
            return;
        case prefs::FileInFolder::Kind::PlainFile:
            if (const auto old = file.read(prefs::FileInFolder::Purpose::Rewrite))
                file.replace(prefs::WithPair(old->text, key, value, prefs::kPlatformLineEnd),
                             old->attributes);
            return;
        }
    } catch (...) {
    }
}

QString PrefsFilePath()
{
    const PrefsPlace place = FormPrefsPlace();
    try {
        const std::optional<QString> path = PathOf(place);
        if (!path || prefs::FileInFolder(*path).kind() == prefs::FileInFolder::Kind::Nothing)
            return {};
        return QDir::toNativeSeparators(*path);
    } catch (...) {
        return {};
    }
}
