/*
 * Starts the desktop program. It sets up the Qt application and answers a screenshot request on
 * its own. Otherwise it installs the GUI message backend, the stored skin and the stored MP3
 * options, then runs the main window in Qt's event loop until it quits.
 */
#include "ui/program.h"

#include <QApplication>
#include <QIcon>

#include "base/heap_reuse.h"
#include "platform/messages/messages.h"
#include "ui/clip_editor.h"
#include "ui/gui_message_backend.h"
#include "ui/main_window.h"
#include "ui/output_choices.h"
#include "ui/program_info.h"
#include "ui/qt_synchronizer.h"
#include "ui/screenshots.h"
#include "ui/settings.h"
#include "ui/skins.h"

namespace tovik::ui {

int Main(int argc, char** argv) {
  KeepLargeBlocksForReuse();
  QApplication application(argc, argv);
  QApplication::setApplicationName("TovikVideoConverter");
  QApplication::setApplicationDisplayName(kProgramTitle);
  QApplication::setWindowIcon(QIcon::fromTheme("tovik"));
  const QStringList arguments = QApplication::arguments();
  // This fires only with exactly "--screenshots" and a folder after the program name. The pictures
  // are written before any stored setting is read, and the exit code is 0 only when every picture
  // was saved.
  if (arguments.size() == 3 && arguments[1] == "--screenshots") return WriteScreenshots(arguments[2]) ? 0 : 1;

  TGuiMessageBackend messages;
  SetMessageBackend(&messages);
  ApplySkin(ReadSkinIndex());
  CurrentLameOptions() = ReadLameOptions();
  // false: these options come from the store, not from a choice in the "Audio Option" dialog.
  UseLameOptions(CurrentLameOptions(), false);
  TQtSynchronizer synchronizer;
  int exitCode = 0;
  {
    // The window lives in this scope so that it and its editor hook are gone before the message
    // backend is unset.
    TTovikVideoForm window(synchronizer);
    window.openClipEditor = [&](_VID_CONTROL_BLOCK& job) {
      TOrvoVideoClipForm editor(job, synchronizer, &window);
      editor.exec();
    };
    window.show();
    window.RestoreJobList();
    exitCode = QApplication::exec();
  }
  SetMessageBackend(nullptr);
  return exitCode;
}

}  // namespace tovik::ui
