#pragma once

#include "FileAttributes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace prefs {

// One file, found by its path, read and replaced without going through anything that another process may
// have put under its name.
//
// On Unix the file's folder is opened first and stays open while this lives: the look at the name, the read
// and the replacement all happen in that same folder, relative to it, even if its path changes meanwhile or
// the file's full path is longer than the system takes. The file is reached by name, so a folder the user
// may search but not list serves as well. What stands under the name decides:
// - a plain file is read and replaced;
// - a symbolic link that leads to a plain file is resolved once, here: reading and replacing go to its end,
//   and the link stays a link. In a folder that everyone may write to and that has the sticky bit, only a
//   link of the program's user or of the folder's owner is followed, as the system itself does;
// - anything else (a pipe, a device, a folder, a dangling or looping link) is never read, replaced or
//   created through.
// The name may still be swapped after the look: the read opens without following a link and without
// blocking, and refuses what is not a plain file; the replacement is a new file in the same folder, written
// and flushed to disk, then renamed onto the name, which replaces whatever stands there and follows nothing.
//
// How the new file is written, and how what killed saves left beside the name is cleared: TemporaryFile.h.
// Tests step in between the look, the read and the replacement: FileSteps.h.
class FileInFolder
{
public:
    enum class Kind
    {
        Nothing,
        PlainFile,
        // Anything that is not a plain file, and a link that leads to none.
        Other
    };

    struct Content
    {
        QByteArray text;
        // Read only for a rewrite.
        FileAttributes attributes;
    };

    enum class Purpose
    {
        Read,
        // The file is to be replaced: it must also be writable, so that a file the user made read-only stays
        // as it is, as it would when written in place.
        Rewrite
    };

    explicit FileInFolder(const QString& path);
    ~FileInFolder();
    Q_DISABLE_COPY_MOVE(FileInFolder)

    // What stood under the name when this was made; Nothing also where the folder cannot be opened.
    Kind kind() const { return m_kind; }

    // The whole file, or none when anything but a plain file stands at the name, or it cannot be opened for
    // the purpose or read to its end (its attributes too, for a rewrite): a partial read must never be taken
    // for the file's content.
    std::optional<Content> read(Purpose purpose) const;

    // Puts a file holding `text` at the name. It keeps the replaced file's attributes (FileAttributes.h). A
    // new file (no attributes) gets the default bits (0666 less the umask) and the program's owner. On
    // failure nothing is left behind and the name keeps what it had.
    bool replace(QByteArrayView text, const std::optional<FileAttributes>& replaced) const;

private:
    Kind m_kind = Kind::Nothing;
#ifdef Q_OS_UNIX
    void lookAtName();
    bool mayFollowLink(unsigned linkOwner) const;
    bool followLink();

    int m_folder = -1;
    QByteArray m_name;
#else
    QString m_path;
#endif
};

} // namespace prefs
