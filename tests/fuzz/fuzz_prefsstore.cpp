// Takes arbitrary bytes as the settings file, stores one pair into it, and checks that the pair reads back
// and that every other line came through unchanged: first on the text rules alone, then through a real file.
//
// Input layout (FuzzedDataProvider): the last byte picks the key (one of the program's four, or a free one
// read from the front), then the value from the front, and the rest is the file.

#include "settings/PrefsStore.h"
#include "toolkit/ExecutablePath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

void Check(bool ok, const char* what, int line)
{
    if (ok)
        return;
    std::fprintf(stderr, "fuzz_prefsstore.cpp:%d: check failed: %s\n", line, what);
    std::abort();
}
#define CHECK(condition) Check((condition), #condition, __LINE__)

constexpr QByteArrayView kByteOrderMark = "\xEF\xBB\xBF";

// The expectations below are worked out here, independently of the store's own code.

QString Blanked(QString text)
{
    return text.replace(u'\r', u' ').replace(u'\n', u' ');
}

QList<QByteArray> ReferenceLines(QByteArray text)
{
    if (text.startsWith(kByteOrderMark))
        text.remove(0, kByteOrderMark.size());
    if (text.isEmpty())
        return {};
    text.replace("\r\n", "\n").replace('\r', '\n');
    if (text.endsWith('\n'))
        text.chop(1);
    return text.split('\n');
}

QByteArray KeyOf(const QByteArray& line)
{
    const qsizetype equals = line.indexOf('=');
    return equals < 0 ? line : line.left(equals);
}

QByteArray ExpectedText(const QByteArray& file, const QByteArray& key, const QByteArray& pair)
{
    QList<QByteArray> lines = ReferenceLines(file);
    qsizetype own = 0;
    while (own < lines.size() && KeyOf(lines[own]) != key)
        ++own;
    if (own < lines.size())
        lines[own] = pair;
    else
        lines.append(pair);
    QByteArray text = file.startsWith(kByteOrderMark) ? kByteOrderMark.toByteArray() : QByteArray();
    for (const QByteArray& line : std::as_const(lines))
        text += line + prefs::kPlatformLineEnd.toByteArray();
    return text;
}

const QTemporaryDir& Folder()
{
    static const QTemporaryDir dir;
    return dir;
}

QString KeyFrom(FuzzedDataProvider& input)
{
    static const QString known[] = {u"X"_s, u"Y"_s, u"What"_s, u"Value"_s};
    const std::uint8_t pick = input.ConsumeIntegral<std::uint8_t>();
    if (pick % 5 < 4)
        return known[pick % 5];
    // Two kinds of key can be stored but not found again, as the store checks no keys: one holding "=", and
    // one starting with U+FEFF when its line opens the file, where it reads as a byte-order mark.
    QString key = QString::fromStdString(input.ConsumeRandomLengthString(16)).remove(u'=');
    while (key.startsWith(QChar::ByteOrderMark))
        key.remove(0, 1);
    return key;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const QString key = KeyFrom(input);
    const QString value = QString::fromStdString(input.ConsumeRandomLengthString(32));
    const std::vector<char> rest = input.ConsumeRemainingBytes<char>();
    const QByteArray file(rest.data(), qsizetype(rest.size()));

    const QByteArray storedKey = Blanked(key).toUtf8();
    const QByteArray pair = storedKey + '=' + Blanked(value).toUtf8();
    const QByteArray expected = ExpectedText(file, storedKey, pair);

    // The text rules alone.
    CHECK(prefs::Lines(file) == ReferenceLines(file));
    const QByteArray rewritten = prefs::WithPair(file, key, value, prefs::kPlatformLineEnd);
    CHECK(rewritten == expected);
    CHECK(prefs::ValueIn(rewritten, key) == Blanked(value));

    // Through a real file.
    CHECK(Folder().isValid());
    const QString path = Folder().filePath(u"Ratix.prefs"_s);
    tk::SetExecutableFilePathForTesting(Folder().filePath(u"Ratix"_s));
    {
        QFile out(path);
        CHECK(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        CHECK(out.write(file) == file.size());
    }
    WritePref(key, value);
    QFile in(path);
    CHECK(in.open(QIODevice::ReadOnly));
    CHECK(in.readAll() == expected);
    in.close();
    CHECK(ReadPref(key) == Blanked(value));
    CHECK(QDir(Folder().path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) ==
          QStringList{u"Ratix.prefs"_s});
    return 0;
}
