#pragma once
// What the main window and the clip editor say at the end of a conversion
// that was not a plain success, in the command line's words.
#include <QString>

class TOrvoConvertThread;

namespace tovik::ui {

// A stop: the partial file named, or that none was written.
QString StoppedText(const TOrvoConvertThread& thread);
// A source that ended before its stated end: where it ended.
QString SourceEndedText(const TOrvoConvertThread& thread);

}  // namespace tovik::ui
