#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace prefs {

// What a replacement keeps of the file it replaces.
struct FileAttributes
{
    unsigned permissions = 0;
    unsigned owner = 0;
    unsigned group = 0;
};

// Where false, replacements use named temporary files only, as where the system has no unnamed ones.
void SetUnnamedTemporariesForTesting(bool allowed);

#ifdef Q_OS_UNIX

// Puts a file holding `text` at `name` in the open `folder`, through a new file beside it: written under a
// lock and, where the system can, without a name until it is complete; flushed to disk, renamed onto the
// name while still locked, then the folder flushed. It keeps the replaced file's attributes (see
// FileAttributes); a new file (none) gets the default bits and the program's owner. On failure nothing is
// left behind and the name keeps what it had.
//
// After a replacement, what killed saves left beside the name ("<name>.<hex>.tmp") is removed: every such
// plain file that no running save holds locked, and nothing else that was there when it looked.
bool ReplaceThroughTemporary(int folder, const QByteArray& name, QByteArrayView text,
                             const std::optional<FileAttributes>& replaced);

#endif

} // namespace prefs
