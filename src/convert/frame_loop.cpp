/*
 * Drives one conversion. Each output frame is mapped through the clip list to a source frame,
 * fetched as planes or as a 32-bit frame with its audio, trimmed to its exact sound share by
 * FrameSound and handed to the sink. The stop request is checked before every frame, and progress,
 * the idle hook and the volume switch follow every written frame. The outcome says whether writing
 * failed and whether the source ran short.
 */
#include "convert/frame_loop.h"

#include <algorithm>
#include <limits>

#include "base/frame_layout.h"
#include "convert/frame_sound.h"
#include "core/encoder.h"
#include "core/output_types.h"
#include "media/video_object.h"

namespace tovik {
namespace {

// The stride-times-height product is taken in 64 bits, so a large stride cannot wrap the size
// check.
bool FrameBufferHolds(const _bufferPtr<char>& buffer, int32_t stride, int32_t w, int32_t h) {
  return buffer.Data() && stride >= FrameStride(w) && int64_t(buffer.Count()) >= int64_t(stride) * h;
}

}  // namespace

FrameLoopOutcome RunFrameLoop(TOrvoVidEncObject& encoder, FrameSink& sink) {
  FrameLoopOutcome outcome;
  TOrvoVideoObject* source = encoder.pSource;
  if (!source) return outcome;
  const _VID_ENC_SETTINGS& settings = encoder.settings;
  const int32_t w = source->nWidth, h = source->nHeight;

  // A clip list, even one covering no frame, limits the conversion to its frames.
  const bool clipped = encoder.clips.Count() != 0;
  const int64_t total64 = clipped ? encoder.GetTotalFrames() : source->nFrameCount;
  // A negative total becomes 0 and one above the int32 range becomes 2147483647, so the counter
  // cannot wrap.
  const int32_t total = static_cast<int32_t>(std::clamp<int64_t>(total64, 0, std::numeric_limits<int32_t>::max()));
  outcome.nTotalFrames = total;
  const double volumeLimit = VolumeLimitMB(settings);

  FrameSound sound(FrameRateOfIndex(settings.nFrameRateIndex));
  _bufferPtr<char> frame, audio;
  const bool takesPlanes = sink.TakesPlanes();
  for (int32_t i = 0; i < total && !encoder.bStopRequest; ++i) {
    const uint32_t index = clipped ? static_cast<uint32_t>(encoder.MapFrame(i)) : static_cast<uint32_t>(i);
    int32_t stride = 0;
    PlanarPicture planes;
    const bool planar = takesPlanes && source->GetPlanes(index, planes);
    // Planes are asked for only when the sink takes them. A missing or undersized frame counts as
    // a source end at output frame i, and bWritten keeps its value from the previous frame (false
    // at i = 0).
    if (!planar && (!source->GetFrame(index, frame, stride) || !FrameBufferHolds(frame, stride, w, h))) {
      outcome.bSourceEnded = true;
      outcome.nSourceEndedAt = i;
      break;
    }
    int32_t bytes = 0, pairs = 0;
    const bool haveAudio = source->GetAudio(index, audio, bytes, pairs) && audio.Data();
    // Never more than the buffer really holds.
    bytes = std::clamp(bytes, 0, audio.Count());
    sound.Take(i, haveAudio ? audio.Data() : nullptr, bytes, pairs);

    const FrameInput input{planar ? nullptr : reinterpret_cast<const uint8_t*>(frame.Data()),
                           planar ? &planes : nullptr,
                           stride,
                           w,
                           h,
                           sound.Values(),
                           sound.Count()};
    outcome.bWritten = sink.PutFrame(i, input);
    if (!outcome.bWritten) break;
    outcome.nFramesDone = i + 1;
    encoder.ReportProgress(i, total);
    // An encoder on the interface thread lets it work between frames.
    if (encoder.pfnIdle) encoder.pfnIdle(&encoder);

    // A volume switch after the last frame would leave an empty file behind.
    if (volumeLimit > 0 && i + 1 < total && sink.VolumeSizeMB() > volumeLimit - 0.1 && !sink.NextVolume()) {
      outcome.bWritten = false;
      break;
    }
  }
  // Every frame of a cut file was converted: the rest of it is missing.
  if (!clipped && outcome.bWritten && outcome.nFramesDone == total && source->nStatedFrameCount > total64) {
    outcome.bSourceEnded = true;
    outcome.nSourceEndedAt = total;
    // The total becomes the stated count, so 900 frames converted of 1000 stated reads as ending
    // at 900 of 1000.
    outcome.nTotalFrames =
        static_cast<int32_t>(std::min<int64_t>(source->nStatedFrameCount, std::numeric_limits<int32_t>::max()));
  }
  return outcome;
}

void RecordSourceEnd(TOrvoVidEncObject& encoder, const FrameLoopOutcome& outcome) {
  encoder.nSourceEndedAt = outcome.bSourceEnded ? outcome.nSourceEndedAt : -1;
  encoder.nFramesToConvert = outcome.nTotalFrames;
}

}  // namespace tovik
