#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace prefs {

// One name in one folder, read and replaced without ever going through a link at the name and without
// blocking on a pipe that another process may have put there since the caller looked.
//
// On Unix the folder stays open while this lives, so that reading and replacing happen in the same folder
// even if its path changes meanwhile. A replacement is a new file in that folder, written and flushed to
// disk, then renamed onto the name: a rename replaces whatever stands there, a link included, and follows
// nothing.
class FileInFolder
{
public:
    struct Content
    {
        QByteArray text;
        // The file's permission bits, for its replacement to keep them.
        unsigned permissions = 0;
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

    // The whole file, or none when anything but a plain file stands at the name, or it cannot be opened for
    // the purpose or read to its end: a partial read must never be taken for the file's content.
    std::optional<Content> read(Purpose purpose) const;

    // Puts a file holding `text` at the name, with the given permission bits, or for a new file the default
    // ones (0666 less the umask). On failure nothing is left behind and the name keeps what it had.
    bool replace(QByteArrayView text, std::optional<unsigned> permissions) const;

private:
    QString m_path;
#ifdef Q_OS_UNIX
    int m_folder = -1;
    QByteArray m_name;
#endif
};

// The two moments at which another process may have swapped the name since the caller looked at it.
enum class FileStep
{
    Read,
    Replace
};

// Called with the file's full path just before it is opened for reading, and just before its replacement
// begins; tests swap the name there. An empty function removes the hook.
void SetFileStepHookForTesting(std::function<void(FileStep step, const QString& path)> hook);

} // namespace prefs
