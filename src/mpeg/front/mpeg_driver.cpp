// The MPEG encoding driver: the shared frame loop hands it every output frame
// with its sound; it turns the frame into the engine's 4:2:0 planes (or takes
// the source's own), fits them into the output frame and hands both to the engine.
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/field_order.h"
#include "base/frame_layout.h"
#include "base/output_type_codes.h"
#include "convert/frame_loop.h"
#include "convert/frame_resample.h"
#include "convert/picture_fit.h"
#include "core/output_types.h"
#include "media/group_audio.h"
#include "media/video_object.h"
#include "mpeg/front/chroma_filter.h"
#include "mpeg/front/colour_convert.h"
#include "mpeg/front/mpeg_encoder.h"
#include "mpeg/front/mpeg_entry.h"
#include "mpeg/front/pass_statistics.h"
#include "mpeg/video/two_pass_plan.h"
#include "platform/ffmpeg/stereo_resampler.h"
#include "platform/messages/engine_report.h"
#include "platform/messages/messages.h"

namespace tovik {
namespace {

constexpr int kNoFrameLimit = 0x7FFFFFFF;

// The planes of one frame on its way to the engine, each set made when a
// frame first needs it: a source's own planes without padding need none, and
// the first touch of fresh memory costs page faults.
struct FramePlanes {
  FramePlanes(int32_t w, int32_t h, int32_t W, int32_t H) : w(w), h(h), W(W), H(H) {}
  void NeedPacked() {
    if (!y.empty()) return;
    y.resize(size_t(w) * h);
    cb.resize(size_t(w / 2) * (h / 2));
    cr.resize(cb.size());
  }
  void NeedFullChroma() {
    if (!cbFull.empty()) return;
    cbFull.resize(size_t(w) * h);
    crFull.resize(cbFull.size());
    scratch.resize(size_t(w / 2) * h);
  }
  void NeedFitted() {
    if (!outY.empty()) return;
    outY.resize(size_t(W) * H);
    outCb.resize(size_t(W / 2) * (H / 2));
    outCr.resize(outCb.size());
  }
  int32_t w, h, W, H;
  std::vector<uint8_t> y, cbFull, crFull, scratch, cb, cr;
  std::vector<uint8_t> outY, outCb, outCr;
};

// The engine's side of the frame loop: each frame becomes fitted 4:2:0
// planes, its sound goes at the type's sample rate.
class MPEGFrameSink final : public FrameSink {
 public:
  MPEGFrameSink(int32_t typeCode, const FrameFit& fit, int32_t w, int32_t h, int32_t W, int32_t H)
      : w_(w), h_(h), W_(W), H_(H), outputRate_(EngineSampleRate(typeCode)),
        siting_(typeCode >= kOutputTypeMPEG2 ? ChromaSiting::Mpeg2 : ChromaSiting::Mpeg1),
        planes_(w, h, W, H) {
    if (fit.bNeedsFitting) resampler_ = std::make_unique<FrameResampler>(fit);
    RestartSound();
  }

  bool PutFrame(int64_t, const FrameInput& frame) override {
    const int16_t* sound = frame.pSound;
    int count = frame.nSoundValues;
    if (outputRate_ != kGroupSampleRate) {
      converted_.clear();
      if (!soundConverter_.IsOpen() || !soundConverter_.Append(frame.pSound, frame.nSoundValues / 2, converted_)) {
        MPEGEncReportError("MPEGEnc: Unable to convert the sound to 48 kHz.");
        return false;
      }
      sound = converted_.data();
      count = static_cast<int>(converted_.size());
    }

    if (frame.pPlanes) {
      const ConstPlaneSet planes = Contiguous(*frame.pPlanes);
      if (!resampler_) return Hand(planes.y, planes.cb, planes.cr, sound, count);
      planes_.NeedFitted();
      const PlaneSet out{planes_.outY.data(), planes_.outCb.data(), planes_.outCr.data()};
      resampler_->Run(planes, out);
      return Hand(out.y, out.cb, out.cr, sound, count);
    }
    planes_.NeedPacked();
    planes_.NeedFullChroma();
    ConvertFrameToYCbCr(frame.pPixels, w_, h_, frame.nStride, planes_.y.data(), planes_.cbFull.data(),
                        planes_.crFull.data());
    const ChromaFieldMode field =
        EngineProgressiveFrame() ? ChromaFieldMode::Progressive : ChromaFieldMode::Interlaced;
    FilterChromaTo420(planes_.cbFull.data(), w_, h_, siting_, field, planes_.scratch.data(), planes_.cb.data());
    FilterChromaTo420(planes_.crFull.data(), w_, h_, siting_, field, planes_.scratch.data(), planes_.cr.data());
    PlaneSet out{planes_.y.data(), planes_.cb.data(), planes_.cr.data()};
    if (resampler_) {
      planes_.NeedFitted();
      out = PlaneSet{planes_.outY.data(), planes_.outCb.data(), planes_.outCr.data()};
      resampler_->Run({planes_.y.data(), planes_.cb.data(), planes_.cr.data()}, out);
    }
    return Hand(out.y, out.cb, out.cr, sound, count);
  }

  // A source's own planes skip the colour conversion and chroma filtering.
  bool TakesPlanes() const override { return true; }

  // A first pass writes one scratch file: no volumes.
  double VolumeSizeMB() override { return splitVolumes_ ? MPEGEncOutputMB() : 0.0; }

  void SetSplitVolumes(bool split) { splitVolumes_ = split; }
  // The second pass: the first picture must be the one the first pass saw.
  void ExpectFirstFrame(uint64_t key, const std::string& statisticsPath) {
    expectedKey_ = key;
    statisticsPath_ = statisticsPath;
  }
  uint64_t FirstFrameKey() const { return firstKey_; }

  bool NextVolume() override {
    const bool opened = MPEGEncNextVolume() == 1;
    RestartSound();
    return opened;
  }

 private:
  // The engine takes planes without padding; decoders often pad their rows.
  ConstPlaneSet Contiguous(const PlanarPicture& picture) {
    const int32_t widths[3] = {w_, w_ / 2, w_ / 2};
    const int32_t heights[3] = {h_, h_ / 2, h_ / 2};
    const uint8_t* result[3];
    for (int c = 0; c < 3; ++c) {
      if (picture.nPitch[c] == widths[c]) {
        result[c] = picture.pPlane[c];
        continue;
      }
      planes_.NeedPacked();
      uint8_t* const packed[3] = {planes_.y.data(), planes_.cb.data(), planes_.cr.data()};
      for (int32_t row = 0; row < heights[c]; ++row)
        std::memcpy(packed[c] + size_t(row) * widths[c], picture.pPlane[c] + size_t(row) * picture.nPitch[c],
                    size_t(widths[c]));
      result[c] = packed[c];
    }
    return ConstPlaneSet{result[0], result[1], result[2]};
  }

  bool Hand(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, const int16_t* sound, int count) {
    if (framesHanded_++ == 0) {
      firstKey_ = PictureKey(y, size_t(W_) * H_);
      if (expectedKey_ && *expectedKey_ != firstKey_) {
        MPEGEncReportError(FormatMessage("MPEGEnc: The first pass's statistics file %s belongs to another conversion.",
                                         statisticsPath_.c_str()));
        return false;
      }
    }
    return MPEGEncPutFrame(y, cb, cr, sound, count) != 0;
  }

  // Each volume's sound starts afresh, as the engine's audio does.
  void RestartSound() {
    if (outputRate_ != kGroupSampleRate) soundConverter_.Open(kGroupSampleRate, outputRate_);
  }

  int32_t w_, h_, W_, H_;
  int outputRate_;
  bool splitVolumes_ = true;
  int64_t framesHanded_ = 0;
  uint64_t firstKey_ = 0;
  std::optional<uint64_t> expectedKey_;
  std::string statisticsPath_;
  ChromaSiting siting_;
  FramePlanes planes_;
  std::unique_ptr<FrameResampler> resampler_;
  StereoResampler soundConverter_;
  std::vector<int16_t> converted_;
};

}  // namespace
}  // namespace tovik

using namespace tovik;

bool TOrvoMPEGEncObject::InitEnc() { return StartPass(settings.szOutputFile, settings.bNoOverwritePrompt); }

bool TOrvoMPEGEncObject::StartPass(const char* outputPath, int32_t noOverwritePrompt) {
  if (!pSource) return false;
  const _VID_ENC_SETTINGS& s = settings;
  MPEGEncSetAspectCode(s.nAspectCode);
  MPEGEncSetFieldOrder(EffectiveFieldOrder(s.nFieldOrder, pSource->nFieldOrder));
  return MPEGEncInit(outputPath, nTypeCode, kNoFrameLimit, s.nWidth, s.nHeight, s.nSearchRangeStep,
                     s.nCpuVariant, s.nDctMethod, s.nVbvBufferSize, kChroma420, s.nVideoBitrate,
                     s.nMaxVideoBitrate, s.nAudioBitrateIndex, FrameRateOfIndex(s.nFrameRateIndex),
                     1 + s.dMuxMarginPercent / 100, noOverwritePrompt, s.bPulldown32,
                     s.nNonIntraMatrixSet) == 1;
}

bool TOrvoMPEGEncObject::EndEnc() { return MPEGEncFinish() == 1; }

bool TOrvoMPEGEncObject::Encode() {
  if (!pSource) return false;
  const int32_t w = pSource->nWidth, h = pSource->nHeight;
  // The fitting arithmetic needs a few samples of margin in each plane.
  if (!IsValidFrameSize(w, h) || w < 8 || h < 4) {
    MPEGEncReportError(FormatMessage("MPEGEnc: Invalid source frame size %d x %d.", w, h));
    return false;
  }
  const int32_t W = settings.nWidth, H = settings.nHeight;
  const FrameFit fit =
      ComputeFrameFit(settings.nFitMode, settings.nScaleFilter,
                      CropFractions{settings.dCropLeft, settings.dCropTop, settings.dCropRight, settings.dCropBottom}, w,
                      h, W, H);
  if (!settings.bSecondPass) {
    SetPassRole(PassRole::Single);
    if (!InitEnc()) return false;
    MPEGFrameSink sink(nTypeCode, fit, w, h, W, H);
    const FrameLoopOutcome outcome = RunFrameLoop(*this, sink);
    const bool ended = EndEnc();
    // A source that ends early ends the conversion normally, with a warning; a
    // file that did not get all of its bytes does not.
    RecordSourceEnd(*this, outcome);
    return outcome.bWritten && ended;
  }
  return EncodeTwoPasses(fit);
}

// The first pass codes into a scratch file beside the output, which goes
// when it is done, and leaves its statistics file; the second writes the
// output from them and removes the statistics file once it has succeeded.
bool TOrvoMPEGEncObject::EncodeTwoPasses(const FrameFit& fit) {
  const std::string output = settings.szOutputFile;
  const std::string statistics = PassStatisticsPath(output);
  const std::string scratch = output + ".pass1";
  const int32_t w = pSource->nWidth, h = pSource->nHeight, W = settings.nWidth, H = settings.nHeight;
  std::error_code error;
  // The question about the output comes before the first pass's work.
  if (!settings.bNoOverwritePrompt && std::filesystem::exists(output, error) &&
      !AskYesNo(FormatMessage("%s already exists\nOverwrite ?", output.c_str()), "Select Output"))
    return false;

  PassIdentity identity{nTypeCode, W, H, settings.nFrameRateIndex, 0, 0};
  {
    SetPassRole(PassRole::First);
    if (!StartPass(scratch.c_str(), 1)) {
      std::filesystem::remove(scratch, error);
      return false;
    }
    MPEGFrameSink sink(nTypeCode, fit, w, h, W, H);
    sink.SetSplitVolumes(false);
    const FrameLoopOutcome outcome = RunFrameLoop(*this, sink);
    const bool ended = EndEnc();
    std::filesystem::remove(scratch, error);
    if (!outcome.bWritten || !ended || bStopRequest) return false;
    identity.nFrames = outcome.nTotalFrames;
    identity.nFirstFrameKey = sink.FirstFrameKey();
    if (!WritePassStatistics(statistics, identity, RecordedPictureCosts())) return false;
  }
  return EncodeSecondPass(fit, identity, statistics);
}

bool TOrvoMPEGEncObject::EncodeSecondPass(const FrameFit& fit, const PassIdentity& expected,
                                          const std::string& statistics) {
  PassIdentity found;
  std::vector<PictureCost> costs;
  if (!ReadPassStatistics(statistics, expected, found, costs)) return false;
  SetPassRole(PassRole::Second, std::move(costs));
  if (!StartPass(settings.szOutputFile, 1)) return false;
  MPEGFrameSink sink(nTypeCode, fit, pSource->nWidth, pSource->nHeight, settings.nWidth, settings.nHeight);
  sink.ExpectFirstFrame(found.nFirstFrameKey, statistics);
  const FrameLoopOutcome outcome = RunFrameLoop(*this, sink);
  const bool ended = EndEnc();
  SetPassRole(PassRole::Single);
  // A source that ends early ends the conversion normally, with a warning; a
  // file that did not get all of its bytes does not.
  RecordSourceEnd(*this, outcome);
  const bool written = outcome.bWritten && ended;
  std::error_code error;
  if (written) std::filesystem::remove(statistics, error);
  return written;
}
