#pragma once
// Opening a file as a source: the rule the conversion wizard and the command
// line use to pick a reader.
#include "media/video_object.h"

// ".avi" (any case) is tried with the AVI source first and falls back to the
// media-stream source; "testsrc..." opens the built-in test clip; anything else
// goes to the media-stream source. The result is opened, not prepared; null
// when no reader can open the file. The caller owns the result.
TOrvoVideoObject* OpenVideoSource(const char* path);

// Opens and prepares path by the conversion wizard's rule: an AVI file that
// the AVI reader cannot prepare, or whose sound it cannot read (anything but
// PCM and Layer-3), is read by the media-stream source instead. Null when no
// reader can use the file; opened then tells whether one could at least open it
// ("Unknown video format!" rather than "Can't open ...").
TOrvoVideoObject* OpenPreparedVideoSource(const char* path, bool* opened = nullptr);

namespace tovik {
// True when the text after the last '.' of path is "avi", whatever its case.
bool HasAviExtension(const char* path);
}  // namespace tovik
