/*
 * Turns pipe-separated filter strings into Qt name filters, picks the save filter for an output
 * type, and derives output names when the type changes. OutputNameForType swaps the file's
 * extension for the type's and moves the name into the Videos folder when its folder lies on a
 * read-only mount. The two-argument overload supplies the statvfs check and the standard Movies
 * location; the four-argument one lets a caller pass both.
 */
#include "ui/file_naming.h"

#include <sys/statvfs.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "core/output_files.h"
#include "core/output_types.h"

namespace tovik::ui {

// Every extension the sources read, not only those of the older formats.
const char* const kSourceFileFilter =
    "All Video File(*.mpg;*.mpeg;*.avi;*.vob;*.wmv;*.asf;*.mp4;*.m4v;*.mkv;*.mov;*.ts;*.m2ts;*.mts;*.dv;*.webm;"
    "*.flv;*.3gp;*.m2v;*.y4m)"
    "|*.mpg;*.mpeg;*.avi;*.vob;*.wmv;*.asf;*.mp4;*.m4v;*.mkv;*.mov;*.ts;*.m2ts;*.mts;*.dv;*.webm;*.flv;*.3gp;*.m2v;*.y4m"
    "|All File(*.*)|*.*";

// Any type other than WMV, ASF or AVI, unknown codes included, gets the .mpg filter.
const char* SaveFilterOfType(int type) {
  if (type == kOutputTypeWMV || type == kOutputTypeASF) return "*.wmv;*.asf|*.wmv;*.asf|*.*|*.*";
  if (type == kOutputTypeAVI) return "*.avi|*.avi|*.*|*.*";
  return "*.mpg|*.mpg|*.*|*.*";
}

QStringList NameFiltersOf(const char* filter) {
  const QStringList parts = QString(filter).split('|');
  QStringList filters;
  // Entries are read in pairs; an odd trailing description with no patterns is ignored.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    const qsizetype bracket = description.indexOf('(');
    if (bracket >= 0) description = description.left(bracket);
    description = description.trimmed();
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    // A description equal to its own patterns shows only the patterns: "*.avi|*.avi" gives
    // "*.avi", while "All File(*.*)|*.*" gives "All File (*.*)".
    filters << (description.isEmpty() || description == parts[i + 1] ? patterns
                                                                     : description + " (" + patterns + ")");
  }
  return filters;
}

bool FolderIsOnReadOnlyMount(const QString& folder) {
  // The nearest folder that exists tells the mount.
  QDir dir(folder.isEmpty() ? QDir::currentPath() : folder);
  // Climbs until a folder exists; cdUp fails at the root, which ends the loop even then.
  while (!dir.exists() && dir.cdUp()) {
  }
  struct statvfs info {};
  // When statvfs fails the folder counts as writable.
  if (statvfs(QFile::encodeName(dir.absolutePath()).constData(), &info) != 0) return false;
  return (info.f_flag & ST_RDONLY) != 0;
}

QString OutputNameForType(const QString& path, int type, const std::function<bool(const QString&)>& readOnlyFolder,
                          const QString& videosFolder) {
  const TOutputTypeInfo* info = FindOutputType(type);
  // An unknown type or an empty path comes back unchanged.
  if (!info || path.isEmpty()) return path;
  const qsizetype slash = path.lastIndexOf('/');
  QString folder = slash >= 0 ? path.left(slash + 1) : QString();
  QString name = slash >= 0 ? path.mid(slash + 1) : path;
  const qsizetype dot = name.lastIndexOf('.');
  // The dot is searched in the file name only, so "/a/b.c/clip" keeps its whole name.
  if (dot >= 0) name.truncate(dot);
  // A path with no folder part is checked as the current folder "."; if read-only, the name moves
  // to videosFolder.
  if (readOnlyFolder(folder.isEmpty() ? QString(".") : folder)) folder = videosFolder + '/';
  return folder + name + info->szExtension;
}

QString OutputNameForType(const QString& path, int type) {
  return OutputNameForType(path, type, &FolderIsOnReadOnlyMount,
                           QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
}

QString WithTypeExtension(const QString& path, int type) {
  return QString::fromStdString(OutputNameWithExtension(path.toStdString(), type));
}

}  // namespace tovik::ui
