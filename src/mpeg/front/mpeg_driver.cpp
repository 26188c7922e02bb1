// The MPEG encoding driver: pulls every output frame and its sound from the
// source, turns the frame into the engine's 4:2:0 planes, hands both to the
// engine, reports progress and starts new volumes at the size limit.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "core/output_types.h"
#include "media/frame_layout.h"
#include "media/group_audio.h"
#include "media/video_object.h"
#include "mpeg/front/chroma_filter.h"
#include "mpeg/front/colour_convert.h"
#include "mpeg/front/frame_resample.h"
#include "mpeg/front/mpeg_encoder.h"
#include "mpeg/front/mpeg_entry.h"
#include "mpeg/front/picture_fit.h"
#include "mpeg/front/sound_resample.h"
#include "platform/messages/engine_report.h"
#include "platform/messages/messages.h"

namespace tovik {
namespace {

constexpr int kNoFrameLimit = 0x7FFFFFFF;
constexpr int kStereoValues = 2;
constexpr int kBytesPerPair = 4;

// The planes of one frame on its way to the engine.
struct FramePlanes {
  FramePlanes(int32_t w, int32_t h, int32_t W, int32_t H, bool fitted)
      : y(size_t(w) * h), cbFull(size_t(w) * h), crFull(size_t(w) * h), scratch(size_t(w / 2) * h),
        cb(size_t(w / 2) * (h / 2)), cr(cb.size()) {
    if (!fitted) return;
    outY.resize(size_t(W) * H);
    outCb.resize(size_t(W / 2) * (H / 2));
    outCr.resize(outCb.size());
  }
  std::vector<uint8_t> y, cbFull, crFull, scratch, cb, cr;
  std::vector<uint8_t> outY, outCb, outCr;
};

// The sound of output frame i: exactly n(i) pairs so that sound and picture
// never drift apart, taken from the source or made of silence.
class FrameSound {
 public:
  FrameSound(int outputType, double frameRate) : frameRate_(frameRate), outputRate_(EngineSampleRate(outputType)) {
    RestartVolume();
  }

  void RestartVolume() {
    if (outputRate_ != kGroupSampleRate) converter_ = std::make_unique<SoundRateConverter>(kGroupSampleRate, outputRate_);
  }

  // Fills the frame's values from what the source delivered (null for none).
  // False when the rate converter fails.
  bool Take(int64_t i, const char* delivered, int32_t deliveredBytes, int32_t deliveredPairs) {
    const int64_t pairs = GroupSampleAt(i + 1, frameRate_) - GroupSampleAt(i, frameRate_);
    group_.assign(size_t(pairs) * kStereoValues, 0);
    if (delivered) {
      const int64_t usable = std::min<int64_t>({deliveredPairs, deliveredBytes / kBytesPerPair, pairs});
      if (usable > 0) std::memcpy(group_.data(), delivered, size_t(usable) * kBytesPerPair);
    }
    if (!converter_) return true;
    return converter_->IsOpen() && converter_->Convert(group_.data(), static_cast<int>(pairs), converted_);
  }

  const int16_t* Values() const { return converter_ ? converted_.data() : group_.data(); }
  int Count() const { return static_cast<int>(converter_ ? converted_.size() : group_.size()); }

 private:
  double frameRate_;
  int outputRate_;
  std::vector<int16_t> group_, converted_;
  std::unique_ptr<SoundRateConverter> converter_;
};

bool FrameBufferHolds(const _bufferPtr<char>& buffer, int32_t stride, int32_t w, int32_t h) {
  return buffer.Data() && stride >= FrameStride(w) && int64_t(buffer.Count()) >= int64_t(stride) * h;
}

}  // namespace
}  // namespace tovik

using namespace tovik;

bool TOrvoMPEGEncObject::InitEnc() {
  if (!pSource) return false;
  const _VID_ENC_SETTINGS& s = settings;
  return MPEGEncInit(s.szOutputFile, nTypeCode, kNoFrameLimit, s.nWidth, s.nHeight, s.nSearchRangeStep,
                     s.nCpuVariant, s.nDctMethod, s.nVbvBufferSize, kChroma420, s.nVideoBitrate,
                     s.nMaxVideoBitrate, s.nAudioBitrateIndex, FrameRateOfIndex(s.nFrameRateIndex),
                     1 + s.dMuxMarginPercent / 100, s.bNoOverwritePrompt, s.bPulldown32,
                     s.nNonIntraMatrixSet) == 1;
}

bool TOrvoMPEGEncObject::EndEnc() {
  MPEGEncFinish();
  return true;
}

bool TOrvoMPEGEncObject::Encode() {
  if (!pSource) return false;
  const int32_t w = pSource->nWidth, h = pSource->nHeight;
  // The fitting arithmetic needs a few samples of margin in each plane.
  if (!IsValidFrameSize(w, h) || w < 8 || h < 4) {
    MPEGEncReportError(FormatMessage("MPEGEnc: Invalid source frame size %d x %d.", w, h));
    return false;
  }
  if (!InitEnc()) return false;
  const int32_t W = settings.nWidth, H = settings.nHeight;
  const FrameFit fit =
      ComputeFrameFit(settings.nFitMode, settings.nScaleFilter,
                      CropFractions{settings.dCropLeft, settings.dCropTop, settings.dCropRight, settings.dCropBottom}, w,
                      h, W, H);
  std::unique_ptr<FrameResampler> resampler;
  if (fit.bNeedsFitting) resampler = std::make_unique<FrameResampler>(fit);

  const int32_t mapped = GetTotalFrames();
  const int64_t total64 = mapped != 0 ? mapped : pSource->nFrameCount;
  const int32_t total = static_cast<int32_t>(std::clamp<int64_t>(total64, 0, std::numeric_limits<int32_t>::max()));

  const double frameRate = FrameRateOfIndex(settings.nFrameRateIndex);
  const bool mpeg2 = nTypeCode >= kOutputTypeMPEG2;
  const ChromaSiting siting = mpeg2 ? ChromaSiting::Mpeg2 : ChromaSiting::Mpeg1;
  const double volumeLimit = VolumeLimitMB(settings);

  FramePlanes planes(w, h, W, H, fit.bNeedsFitting);
  FrameSound sound(nTypeCode, frameRate);
  _bufferPtr<char> frame, audio;
  bool written = false;
  for (int32_t i = 0; i < total && !bStopRequest; ++i) {
    const uint32_t index = mapped != 0 ? static_cast<uint32_t>(MapFrame(i)) : static_cast<uint32_t>(i);
    int32_t stride = 0;
    // A frame the source cannot deliver ends the conversion normally.
    if (!pSource->GetFrame(index, frame, stride) || !FrameBufferHolds(frame, stride, w, h)) break;
    int32_t bytes = 0, pairs = 0;
    const bool haveAudio = pSource->GetAudio(index, audio, bytes, pairs) && audio.Data();
    // Never more than the buffer really holds.
    bytes = std::clamp(bytes, 0, audio.Count());
    if (!sound.Take(i, haveAudio ? audio.Data() : nullptr, bytes, pairs)) {
      MPEGEncReportError("MPEGEnc: Unable to convert the sound to 48 kHz.");
      written = false;
      break;
    }

    ConvertFrameToYCbCr(reinterpret_cast<const uint8_t*>(frame.Data()), w, h, stride, planes.y.data(),
                        planes.cbFull.data(), planes.crFull.data());
    const ChromaFieldMode field =
        EngineProgressiveFrame() ? ChromaFieldMode::Progressive : ChromaFieldMode::Interlaced;
    FilterChromaTo420(planes.cbFull.data(), w, h, siting, field, planes.scratch.data(), planes.cb.data());
    FilterChromaTo420(planes.crFull.data(), w, h, siting, field, planes.scratch.data(), planes.cr.data());
    PlaneSet out{planes.y.data(), planes.cb.data(), planes.cr.data()};
    if (resampler) {
      out = PlaneSet{planes.outY.data(), planes.outCb.data(), planes.outCr.data()};
      resampler->Run({planes.y.data(), planes.cb.data(), planes.cr.data()}, out);
    }

    written = MPEGEncPutFrame(out.y, out.cb, out.cr, sound.Values(), sound.Count()) != 0;
    if (!written) break;
    ReportProgress(i, total);

    // A volume switch after the last frame would leave an empty file behind.
    if (volumeLimit > 0 && i + 1 < total && MPEGEncOutputMB() > volumeLimit - 0.1) {
      MPEGEncNextVolume();
      sound.RestartVolume();
    }
  }
  EndEnc();
  return written;
}
