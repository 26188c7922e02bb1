#include "core/encoder.h"

#include <cstring>
#include <limits>

#include "media/video_object.h"

namespace {

// A clip whose end lies before its start covers nothing (its unsigned length
// would otherwise span almost every frame).
uint32_t ClipLength(const _CLIP_INFO& clip) {
  return clip.nEndFrame > clip.nStartFrame ? clip.nEndFrame - clip.nStartFrame : 0;
}

}  // namespace

TOrvoVidEncObject::TOrvoVidEncObject() { std::memset(&settings, 0, sizeof settings); }

bool TOrvoVidEncObject::SetSettings(_VID_ENC_SETTINGS* s) {
  if (s)
    settings = *s;
  else
    std::memset(&settings, 0, sizeof settings);
  return true;
}

bool TOrvoVidEncObject::SetSource(TOrvoVideoObject* src) {
  pSource = src;
  return true;
}

bool TOrvoVidEncObject::InitEnc() { return false; }

bool TOrvoVidEncObject::Encode() { return false; }

bool TOrvoVidEncObject::EndEnc() { return false; }

int32_t TOrvoVidEncObject::GetTotalFrames() {
  if (!pSource) return 0;
  int64_t total = 0;
  for (const _CLIP_INFO& clip : clips) total += ClipLength(clip);
  return total > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                      : static_cast<int32_t>(total);
}

int32_t TOrvoVidEncObject::MapFrame(uint32_t n) {
  int64_t covered = 0;
  int64_t result = 0;
  for (const _CLIP_INFO& clip : clips) {
    const uint32_t length = ClipLength(clip);
    if (n < covered + length) {
      result = static_cast<int64_t>(clip.nStartFrame) + (n - covered);
      break;
    }
    covered += length;
  }
  if (pSource && result >= pSource->nFrameCount) result = pSource->nFrameCount - 1;
  return static_cast<int32_t>(result);
}

void TOrvoVidEncObject::ReportProgress(int32_t current, int32_t total) {
  if (pfnProgress) pfnProgress(this, current, total);
}
