/*
 * Finds the shipped help page by trying the program's folder, then share/tovik beside it, then the
 * build-time help folder, and takes the first file that exists.
 */
#include "ui/program_info.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace tovik::ui {

QUrl HelpPageUrl() {
  const QString name = "tovik-help.html";
  const QString programFolder = QCoreApplication::applicationDirPath();
  for (const QString& folder : {programFolder, programFolder + "/../share/tovik", QString(TOVIK_HELP_FOLDER)}) {
    const QFileInfo page(folder + "/" + name);
    if (page.exists()) return QUrl::fromLocalFile(page.canonicalFilePath());
  }
  // When no page is found, it still returns a path next to the program.
  return QUrl::fromLocalFile(programFolder + "/" + name);
}

}  // namespace tovik::ui
