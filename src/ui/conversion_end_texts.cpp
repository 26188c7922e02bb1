/*
 * Builds the two end-of-conversion messages from a finished thread's frame counters and its job's
 * output file name.
 */
#include "ui/conversion_end_texts.h"

#include <QFileInfo>

#include "core/convert_thread.h"

namespace tovik::ui {

QString StoppedText(const TOrvoConvertThread& thread) {
  if (thread.nFramesWritten == 0) return "Conversion stopped before the first frame; no file was written.";
  // Only the output file's name is quoted, without its folder.
  return QString::asprintf("Conversion stopped after %d frames; ", thread.nFramesWritten) +
         QFileInfo(QString::fromUtf8(thread.job.settings.szOutputFile)).fileName() +
         " holds what was converted and is playable.";
}

QString SourceEndedText(const TOrvoConvertThread& thread) {
  return QString::asprintf("The source ended at frame %d of %d.", thread.nSourceEndedAt, thread.nFramesToConvert);
}

}  // namespace tovik::ui
