#pragma once
// File names and file dialog filters of the desktop program.
#include <QString>
#include <QStringList>
#include <functional>

namespace tovik::ui {

// "desc|patterns|desc|patterns" (patterns joined by ';') as Qt name filters.
QStringList NameFiltersOf(const char* filter);

// The filter of the source file dialogs and of the main window's save dialog for a type.
extern const char* const kSourceFileFilter;
const char* SaveFilterOfType(int type);

// True when files cannot be written in folder because it lies on a read-only mount.
bool FolderIsOnReadOnlyMount(const QString& folder);

// The wizard's type change: path with its file name's extension replaced by
// the type's; a folder for which readOnlyFolder is true is replaced by videosFolder.
QString OutputNameForType(const QString& path, int type,
                          const std::function<bool(const QString&)>& readOnlyFolder,
                          const QString& videosFolder);
// The same with the real mounts and the user's Videos folder.
QString OutputNameForType(const QString& path, int type);
// A name chosen in a save dialog without an extension gets the type's, so
// that players and the disc tools know the file.
QString WithTypeExtension(const QString& path, int type);

}  // namespace tovik::ui
