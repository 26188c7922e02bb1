#include "media/open_video_source.h"

#include <cstring>
#include <memory>
#include <strings.h>

#include "media/avi_object.h"
#include "media/source_for_path.h"
#include "media/multi_video_object.h"
#include "media/test_clip_object.h"

namespace tovik {

bool HasAviExtension(const char* path) {
  const char* dot = std::strrchr(path, '.');
  return dot && strcasecmp(dot + 1, "avi") == 0;
}

TOrvoVideoObject* CreateSourceForPath(const char* path) {
  if (IsTestClipPath(path)) return new TOrvoTestClipObject;
  if (HasAviExtension(path)) return new TOrvoAVIObject;
  return new TOrvoMultiVideoObject;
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
  auto* source = new TOrvoMultiVideoObject;
  if (source->Open(path)) return source;
  delete source;
  return nullptr;
}

TOrvoVideoObject* OpenPreparedVideoSource(const char* path, bool* opened) {
  if (opened) *opened = false;
  std::unique_ptr<TOrvoVideoObject> source(OpenVideoSource(path));
  if (!source) return nullptr;
  if (opened) *opened = true;
  const bool prepared = source->Prepare();
  auto* avi = dynamic_cast<TOrvoAVIObject*>(source.get());
  if (prepared && !(avi && avi->nAudioStream < 0)) return source.release();
  if (!avi) return nullptr;
  // An AVI file that this reader cannot prepare, or whose sound it cannot
  // read, is read by the media-stream source at the rate the AVI reported.
  // Its pictures come top row first from that reader, so they are not flipped.
  auto stream = std::make_unique<TOrvoMultiVideoObject>();
  stream->dFrameRate = avi->dFrameRate;
  if (stream->Open(path) && stream->Prepare()) {
    // The AVI's own header tells what a cut file is missing.
    if (prepared && avi->nStatedFrameCount > stream->nFrameCount) stream->nStatedFrameCount = avi->nStatedFrameCount;
    return stream.release();
  }
  // Pictures without sound are better than nothing.
  return prepared ? source.release() : nullptr;
}
