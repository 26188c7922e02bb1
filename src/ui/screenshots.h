#pragma once
// Pictures of every window of the program, drawn without a display, so anyone
// can look at it: the main window in each skin (with a queue of every row
// status, and with one converting; the tool bar's buttons checked for
// contrast, enabled and disabled), each wizard page per type group, the "Audio Option"
// dialog, the audio format chooser, a compressor's settings dialog, and the
// clip editor idle and converting.
#include <QString>

namespace tovik::ui {
// Writes PNG files into folder; false when one cannot be written.
bool WriteScreenshots(const QString& folder);
}  // namespace tovik::ui
