#pragma once

#include "FileAttributes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace prefs {

#ifdef Q_OS_UNIX

// Puts a file holding `text` at `name` in the open `folder`, through a new file beside it: created under a
// temporary name, its owner's alone, and locked at once, given the replaced file's attributes
// (FileAttributes.h), written, flushed to disk, renamed onto the name while still locked, then the folder
// flushed where the user may read it. A new file (no attributes) is made with the default bits and the
// program's owner. On failure nothing is left behind and the name keeps what it had.
//
// After a replacement, what killed saves of this name left beside it is removed, where the folder can be
// listed: every plain file under a temporary name of this name that has no other link and that no running
// save holds locked. Nothing else is touched: no other file's temporaries, no link, folder or pipe.
bool ReplaceThroughTemporary(int folder, const QByteArray& name, QByteArrayView text,
                             const std::optional<FileAttributes>& replaced);

#endif

} // namespace prefs
