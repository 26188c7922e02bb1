#pragma once
// TOrvoVidEncObject: the interface every encoder offers the conversion thread
// and the clip editor. It holds the encoder's own copy of the job settings, the
// clip list, the source link, the stop flag and the progress hooks, and maps
// output frame numbers onto source frames through the clip list.
#include <cstdint>

#include "base/array.h"
#include "core/job.h"

class TOrvoVideoObject;

constexpr uint32_t kClipListGrowStep = 17;

class TOrvoVidEncObject {
 public:
  using ProgressFunction = void (*)(TOrvoVidEncObject* encoder, int32_t current, int32_t total);
  using IdleFunction = void (*)(TOrvoVidEncObject* encoder);

  TOrvoVidEncObject();
  virtual ~TOrvoVidEncObject() = default;
  TOrvoVidEncObject(const TOrvoVidEncObject&) = delete;
  TOrvoVidEncObject& operator=(const TOrvoVidEncObject&) = delete;

  // Copies the whole record; null zero-fills the settings.
  virtual bool SetSettings(_VID_ENC_SETTINGS* s);
  virtual bool SetSource(TOrvoVideoObject* src);
  virtual bool InitEnc();
  // Runs the whole conversion, InitEnc and EndEnc included.
  virtual bool Encode();
  virtual bool EndEnc();
  // Frames to convert through the clip list; 0 = the whole source.
  virtual int32_t GetTotalFrames();
  // Source frame of output frame n (clip list order, clamped to the source).
  virtual int32_t MapFrame(uint32_t n);

  _VID_ENC_SETTINGS settings;
  _Array<_CLIP_INFO> clips{kClipListGrowStep};
  TOrvoVideoObject* pSource = nullptr;  // not owned
  uint8_t bStopRequest = 0;
  uint8_t bOwnThread = 1;  // 0: Encode must run on the interface thread
  ProgressFunction pfnProgress = nullptr;
  void* pProgressContext = nullptr;
  IdleFunction pfnIdle = nullptr;
  // Left by Encode: the output frame at which the source ended early (-1: it
  // delivered every frame), of the frames it promised.
  int32_t nSourceEndedAt = -1;
  int32_t nFramesToConvert = 0;
  // Left by Encode where the file holds fewer frames than the loop made (a
  // rate cap drops some); -1: as many.
  int32_t nFramesWritten = -1;

  // Reports output frame `current` of `total` when a hook is set.
  void ReportProgress(int32_t current, int32_t total);
};
