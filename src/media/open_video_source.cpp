#include "media/open_video_source.h"

#include <cstring>
#include <strings.h>

#include "media/avi_object.h"
#include "media/source_for_path.h"
#include "media/test_clip_object.h"

// The media-stream source is written beside this file; until it lands every
// non-AVI path is refused.
#if __has_include("media/multi_video_object.h")
#include "media/multi_video_object.h"
#define TOVIK_HAVE_MEDIA_STREAM_SOURCE 1
#endif

namespace tovik {

bool HasAviExtension(const char* path) {
  const char* dot = std::strrchr(path, '.');
  return dot && strcasecmp(dot + 1, "avi") == 0;
}

TOrvoVideoObject* CreateSourceForPath(const char* path) {
  if (IsTestClipPath(path)) return new TOrvoTestClipObject;
  if (HasAviExtension(path)) return new TOrvoAVIObject;
#ifdef TOVIK_HAVE_MEDIA_STREAM_SOURCE
  return new TOrvoMultiVideoObject;
#else
  return nullptr;
#endif
}

}  // namespace tovik

TOrvoVideoObject* OpenVideoSource(const char* path) {
  if (!path) return nullptr;
  if (tovik::IsTestClipPath(path) || tovik::HasAviExtension(path)) {
    TOrvoVideoObject* source = tovik::CreateSourceForPath(path);
    if (source->Open(path)) return source;
    delete source;
    if (tovik::IsTestClipPath(path)) return nullptr;
  }
#ifdef TOVIK_HAVE_MEDIA_STREAM_SOURCE
  auto* source = new TOrvoMultiVideoObject;
  if (source->Open(path)) return source;
  delete source;
#endif
  return nullptr;
}
