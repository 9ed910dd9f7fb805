#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QtGlobal>

// The settings store: one plain-text file beside the executable, one "key=value" line per setting. Every call
// goes to the file anew; nothing is kept in memory and no file stays open after a call. The file is found,
// read and replaced through FileInFolder, whose header says what stands under the name and what is done
// with it.
//
// Where the executable's path is unknown, no settings are kept: reading gives "", writing writes nothing,
// PrefsFilePath gives "".
//
// Forming the file's name from the executable's name is not guarded, so a failure there (no application
// object) reaches the caller. Every failure after that is dropped: reading gives "", writing leaves the file
// as it was, PrefsFilePath gives "".

// The text after the first "=" of the first line whose key is `key`; "" when there is no such line, no file,
// no folder, or a file that cannot be read.
QString ReadPref(const QString& key);

// Stores the pair at once: the first line of the key is replaced, or a line is appended. Every other line is
// written back as it was read. A file that cannot be written (a read-only one) is left as it is.
void WritePref(const QString& key, const QString& value);

// Full native path of the settings file when anything stands under its name, also what cannot be read (a
// pipe, a folder, a dangling link), else "". The first-run defaults are written only where this is "".
QString PrefsFilePath();

// The rules of the file's name and text, apart from any file: the functions above are built on them, and
// tests and the fuzz target call them directly.
namespace prefs {

#ifdef Q_OS_WIN
inline constexpr QByteArrayView kPlatformLineEnd = "\r\n";
#else
inline constexpr QByteArrayView kPlatformLineEnd = "\n";
#endif

// The settings file's name for an executable's file name: every ".EXE", then every ".exe", then every
// ".Debug" removed (letter case counts), ".prefs" appended.
QString FileNameFor(QString executableFileName);

// A key or value as it is stored: each carriage return and line feed becomes a blank, so that a setting
// stays on its one line.
QString OnOneLine(QString text);

// The file's lines, without line ends: LF, CRLF and CR all end a line; a leading UTF-8 byte-order mark is
// not part of the first line. Lines are kept as raw bytes, so that a rewrite gives them back unchanged.
QList<QByteArray> Lines(QByteArrayView text);

// ReadPref's answer for a file holding `text`. The key is everything before a line's first "=", or the
// whole line when it has none (such a line gives "").
QString ValueIn(QByteArrayView text, const QString& key);

// The file's new text after storing the pair: the key's first line replaced, or a line appended; every line
// followed by lineEnd; a leading byte-order mark kept.
QByteArray WithPair(QByteArrayView text, const QString& key, const QString& value, QByteArrayView lineEnd);

} // namespace prefs
