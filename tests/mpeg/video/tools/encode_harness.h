#pragma once
// Encodes 4:2:0 frames through the engine's own entry (MPEGEncInit,
// MPEGEncPutFrame with the frame's share of silence, MPEGEncFinish) with the
// type's own preset settings, and gives back the video elementary stream of
// the program file it wrote, the coded pictures as the encoder announced them
// and the encoder's reconstructed pictures in display order.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <vector>

#include "base/field_order.h"
#include "base/output_type_codes.h"
#include "core/job.h"
#include "core/presets.h"
#include "mpeg/front/mpeg_entry.h"
#include "mpeg/mux/unit_queue.h"
#include "mpeg/video/rate_control.h"
#include "mpeg/video/stream_parameters.h"
#include "mpeg/video/video_encoder.h"
#include "mpeg/video/video_state.h"
#include "ps_walker.h"
#include "test_support.h"

namespace videoharness {

// What differs from the type's preset; 0 keeps the preset's value.
struct EncodeOptions {
  int type = kOutputTypeVCD;
  int width = 352;
  int height = 288;
  double frameRate = 25.0;
  bool pulldown = false;
  int bitRateKbit = 0;
  int maxBitRateKbit = 0;
  int vbvBufferSize = 0;
  int searchRangeStep = 0;
  int cpuVariant = 0;
  int dctMethod = 0;
  int nonIntraMatrixSet = 0;
  int fieldOrder = tovik::kFieldOrderProgressive;  // base/field_order.h
  bool keepReconstruction = true;
};

struct CodedPicture {
  int type = 0;
  int displayIndex = 0;
  uint32_t bytes = 0;
  double dts = 0;  // 27 MHz ticks, from the start of the stream
  double pts = 0;
  int finestQuantiser = 0;  // of its coded macroblocks
  int coarsestQuantiser = 0;
  int codedMacroblocks = 0;  // intra or with coded blocks
  int fieldPredicted = 0;    // coded with field prediction
  int fieldDct = 0;          // coded with field DCT
};

// The type's preset with the options' changes.
inline _VID_ENC_SETTINGS PresetSettings(const EncodeOptions& o) {
  _VID_ENC_SETTINGS s{};
  FillMPEGDefaults(&s, o.type);
  s.nWidth = o.width;
  s.nHeight = o.height;
  if (o.bitRateKbit) s.nVideoBitrate = o.bitRateKbit;
  if (o.maxBitRateKbit) s.nMaxVideoBitrate = o.maxBitRateKbit;
  if (o.vbvBufferSize) s.nVbvBufferSize = o.vbvBufferSize;
  if (o.searchRangeStep) s.nSearchRangeStep = o.searchRangeStep;
  if (o.cpuVariant) s.nCpuVariant = o.cpuVariant;
  if (o.dctMethod) s.nDctMethod = o.dctMethod;
  if (o.nonIntraMatrixSet) s.nNonIntraMatrixSet = o.nonIntraMatrixSet;
  s.bPulldown32 = o.pulldown ? 1 : 0;
  return s;
}

// Starts the engine the way the MPEG encoder object does, writing `program`.
inline bool StartEngine(const EncodeOptions& o, const std::filesystem::path& program) {
  const _VID_ENC_SETTINGS s = PresetSettings(o);
  MPEGEncSetFieldOrder(o.fieldOrder);
  return MPEGEncInit(program.c_str(), o.type, INT_MAX, s.nWidth, s.nHeight, s.nSearchRangeStep, s.nCpuVariant,
                     s.nDctMethod, s.nVbvBufferSize, kChroma420, s.nVideoBitrate, s.nMaxVideoBitrate,
                     s.nAudioBitrateIndex, o.frameRate, 1 + s.dMuxMarginPercent / 100, 1, s.bPulldown32,
                     s.nNonIntraMatrixSet) == 1;
}

// The video parameters the entry derives for the options: the engine is
// started on them and closed again before any frame, so no file is written.
inline bool ApplyPresets(const EncodeOptions& o, tovik::VideoStreamParameters& p) {
  testsupport::TempDir dir;
  if (!StartEngine(o, dir / "unused.mpg")) return false;
  const tovik::VideoStreamParameters params = tovik::gVideo.params;
  MPEGEncFinish();
  p = params;
  return true;
}

class StreamEncoder {
 public:
  explicit StreamEncoder(const EncodeOptions& options) : options_(options) {}
  ~StreamEncoder() {
    if (started_) MPEGEncFinish();
    tovik::SetPictureCodedHook(nullptr, nullptr, false);
  }

  bool Start() {
    tovik::SetPictureCodedHook(&StreamEncoder::OnPicture, this, options_.keepReconstruction);
    started_ = StartEngine(options_, program_);
    // The frame's share of the sound, silent: at most one value pair more.
    const double rate = tovik::EngineSampleRate(options_.type);
    silence_.assign(2 * static_cast<size_t>(std::ceil(rate / options_.frameRate)), 0);
    return started_;
  }

  // One 4:2:0 frame of the frame size: Y, then U, then V.
  bool Put(const uint8_t* y, const uint8_t* u, const uint8_t* v) {
    return MPEGEncPutFrame(y, u, v, silence_.data(), static_cast<int>(silence_.size())) != 0;
  }
  bool PutFrame(const std::vector<uint8_t>& frame) {
    const size_t luma = size_t(options_.width) * options_.height;
    return Put(frame.data(), frame.data() + luma, frame.data() + luma + luma / 4);
  }

  // Codes what is left, closes the file and takes its video stream out.
  bool Finish() {
    MPEGEncFinish();
    started_ = false;
    vbv_ = tovik::VbvViolations();
    const std::vector<uint8_t> file = testsupport::ReadFileBytes(program_);
    const muxtest::Stream s = muxtest::walk(file);
    stream_ = s.elementary(file, 0xE0);
    return !file.empty() && s.problems.empty();
  }

  const std::vector<uint8_t>& Stream() const { return stream_; }
  const std::vector<CodedPicture>& Pictures() const { return pictures_; }
  // Reconstructed frames in display order, each Y, U, V of the frame size.
  const std::map<int, std::vector<uint8_t>>& Reconstruction() const { return reconstruction_; }
  tovik::VbvCounters Vbv() const { return vbv_; }

 private:
  static void OnPicture(void* context) { static_cast<StreamEncoder*>(context)->Collect(); }

  // Called right after the picture's unit has been queued for the multiplexer.
  void Collect() {
    const tovik::VideoState& v = tovik::gVideo;
    if (options_.keepReconstruction) {
      std::vector<uint8_t>& frame = reconstruction_[v.displayIndex];
      const int w = options_.width, h = options_.height;
      frame.resize(size_t(w) * h * 3 / 2);
      uint8_t* out = frame.data();
      for (int c = 0; c < 3; ++c) {
        const int cw = c ? w / 2 : w, ch = c ? h / 2 : h, stride = c ? v.chromaWidth : v.width;
        for (int y = 0; y < ch; ++y, out += cw) std::memcpy(out, v.curRef[c] + size_t(y) * stride, cw);
      }
    }
    const VideoUnit& unit = tovik::queuedVideoUnit(tovik::queuedVideoUnits() - 1);
    CodedPicture picture;
    picture.type = v.pictureType;
    picture.displayIndex = v.displayIndex;
    picture.bytes = unit.bytes;
    picture.dts = unit.dts.ticks();
    picture.pts = unit.pts.ticks();
    picture.finestQuantiser = 62;
    for (int mb = 0; mb < v.mbCount; ++mb) {
      const _MB_INFO& info = v.mbInfo[mb];
      if (info.bSkipped) continue;
      const bool intra = info.nType & tovik::kMbIntra;
      if (!intra && info.nMotionType == tovik::kMotionField) ++picture.fieldPredicted;
      if (!intra && info.nCodedBlockPattern == 0) continue;
      if (info.nDctType) ++picture.fieldDct;
      ++picture.codedMacroblocks;
      picture.finestQuantiser = std::min(picture.finestQuantiser, info.nQuant);
      picture.coarsestQuantiser = std::max(picture.coarsestQuantiser, info.nQuant);
    }
    pictures_.push_back(picture);
  }

  EncodeOptions options_;
  testsupport::TempDir dir_;
  std::filesystem::path program_ = dir_ / "out.mpg";
  bool started_ = false;
  std::vector<int16_t> silence_;
  std::vector<uint8_t> stream_;
  std::vector<CodedPicture> pictures_;
  std::map<int, std::vector<uint8_t>> reconstruction_;
  tovik::VbvCounters vbv_;
};

}  // namespace videoharness
