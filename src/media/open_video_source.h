#pragma once
// Opening a file as a source: the rule the conversion wizard and the command
// line use to pick a reader.
#include "media/video_object.h"

// ".avi" (any case) is tried with the AVI source first and falls back to the
// media-stream source; "testsrc..." opens the built-in test clip; anything else
// goes to the media-stream source. The result is opened, not prepared; null
// when no reader can open the file. The caller owns the result.
TOrvoVideoObject* OpenVideoSource(const char* path);

namespace tovik {
// True when the text after the last '.' of path is "avi", whatever its case.
bool HasAviExtension(const char* path);
}  // namespace tovik
