#pragma once

#include <QDir>
#include <QString>

#include <optional>

// The running executable's file, as the program sees it. Tests point it elsewhere so that they never touch a
// real user's settings.
namespace tk {

// Full path of the running executable; "" when Qt cannot tell it: a path longer than the system allows, a
// name that is not valid UTF-8, or, where there is no /proc, a start under a name that leads to no file. Qt
// then goes by the name the program was started under, so a name that leads to another file gives that
// file's path. Throws NilObjectError when there is no application object to ask (and no path was injected).
QString ExecutableFilePath();

// The folder of an executable's path, none where the path is unknown ("" or not absolute): taken as it
// stands, such a path would name the working folder or the file system's root.
std::optional<QDir> FolderOfExecutable(const QString& executablePath);

// Injects the executable's full path; an empty text goes back to the real one.
void SetExecutableFilePathForTesting(const QString& fullPath);

// Injects what Qt gives when it cannot tell the executable's path, which an empty text above cannot.
void SetExecutableFilePathUnknownForTesting();

} // namespace tk
