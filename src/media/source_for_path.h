#pragma once
// The source kind a path is read with when no fallback is wanted (the group's
// own Open): the test clip, the AVI source for ".avi", else the media-stream source.
#include "media/video_object.h"

namespace tovik {
// A new, closed source; the caller owns it.
TOrvoVideoObject* CreateSourceForPath(const char* path);
}  // namespace tovik
