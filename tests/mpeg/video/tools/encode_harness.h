#pragma once
// Feeds 4:2:0 frames to the video encoder the way the engine entry does (the
// first frame at once, then every third frame three pictures), drains the
// video writer through the unit queue into an elementary stream and keeps the
// encoder's reconstructed pictures in display order.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "mpeg/mux/bit_writer.h"
#include "mpeg/mux/unit_queue.h"
#include "mpeg/video/rate_control.h"
#include "mpeg/video/stream_parameters.h"
#include "mpeg/video/video_encoder.h"
#include "mpeg/video/video_state.h"

namespace videoharness {

struct EncodeOptions {
  int type = kOutputTypeVCD;
  int width = 352;
  int height = 288;
  double frameRate = 25.0;
  bool pulldown = false;
  int bitRateKbit = 0;     // 0: the type's preset
  int maxBitRateKbit = 0;  // 0: the type's preset
  int vbvBufferSize = 0;   // 0: the type's preset
  int searchRangeStep = 0;
  int cpuVariant = 0;
  int dctMethod = 0;
  int nonIntraMatrixSet = 0;
  bool keepReconstruction = true;
};

struct CodedPicture {
  int type = 0;
  int displayIndex = 0;
  uint32_t bytes = 0;
  double dts = 0;  // 27 MHz ticks
  double pts = 0;
  int finestQuantiser = 0;  // of its coded macroblocks
  int coarsestQuantiser = 0;
  int codedMacroblocks = 0;  // intra or with coded blocks
};

// The preset bit rates and VBV sizes of the five MPEG types.
inline void ApplyPresets(const EncodeOptions& o, tovik::VideoStreamParameters& p) {
  static const int kBitRate[5] = {1800, 1150, 6000, 2300, 9800};
  static const int kMaxBitRate[5] = {2600, 2600, 7000, 2376, 9800};
  static const int kVbv[5] = {23, 20, 112, 112, 112};
  p.outputType = o.type;
  p.width = o.width;
  p.height = o.height;
  p.bitRate = 1000.0 * (o.bitRateKbit ? o.bitRateKbit : kBitRate[o.type]);
  p.maxBitRate = 1000.0 * (o.maxBitRateKbit ? o.maxBitRateKbit : kMaxBitRate[o.type]);
  p.vbvBufferSize = o.vbvBufferSize ? o.vbvBufferSize : kVbv[o.type];
  p.frameRate = o.frameRate;
  p.frameRateCode = tovik::FrameRateCode(o.frameRate);
  p.pulldown = o.pulldown && p.frameRateCode == 1 ? 1 : 0;
  p.searchRangeStep = o.searchRangeStep;
  p.cpuVariant = o.cpuVariant;
  p.dctMethod = o.dctMethod;
  p.nonIntraMatrixSet = o.nonIntraMatrixSet;
  p.frameLimit = 0x7FFFFFFF;
  tovik::FillFixedStreamParameters(p);
}

class StreamEncoder {
 public:
  explicit StreamEncoder(const EncodeOptions& options) : options_(options) {}
  ~StreamEncoder() {
    if (tovik::VideoStarted()) tovik::VideoClose();
    tovik::SetPictureCodedHook(nullptr, nullptr, false);
  }

  bool Start() {
    tovik::clearUnitQueues();
    ApplyPresets(options_, tovik::gVideo.params);
    tovik::SetPictureCodedHook(&StreamEncoder::OnPicture, this, options_.keepReconstruction);
    return tovik::VideoStart() == 1;
  }

  // One 4:2:0 frame of the frame size: Y, then U, then V.
  bool Put(const uint8_t* y, const uint8_t* u, const uint8_t* v) {
    if (!tovik::VideoPutFrame(y, u, v)) return false;
    const int index = framesPut_++;
    if (index == 0) return Encode(1);
    if (index % tovik::kAnchorDistance == 0) return Encode(tovik::kAnchorDistance);
    return true;
  }
  bool PutFrame(const std::vector<uint8_t>& frame) {
    const size_t luma = size_t(options_.width) * options_.height;
    return Put(frame.data(), frame.data() + luma, frame.data() + luma + luma / 4);
  }

  // Codes the frames left in the ring, ends the sequence and closes the encoder.
  bool Finish() {
    const bool ok = tovik::VideoEndSequence() == 1;
    Drain();
    uint8_t chunk[4096];
    for (int n; (n = tovik::videoWriter.takeBytes(chunk, sizeof chunk)) > 0;)
      stream_.insert(stream_.end(), chunk, chunk + n);
    vbv_ = tovik::VbvViolations();
    tovik::VideoClose();
    return ok;
  }

  const std::vector<uint8_t>& Stream() const { return stream_; }
  const std::vector<CodedPicture>& Pictures() const { return pictures_; }
  // Reconstructed frames in display order, each Y, U, V of the frame size.
  const std::map<int, std::vector<uint8_t>>& Reconstruction() const { return reconstruction_; }
  tovik::VbvCounters Vbv() const { return vbv_; }

 private:
  bool Encode(int pictures) {
    for (int i = 0; i < pictures; ++i)
      if (!tovik::VideoEncodePicture()) return false;
    return true;
  }

  static void OnPicture(void* context) { static_cast<StreamEncoder*>(context)->Collect(); }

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
    CodedPicture picture;
    picture.type = v.pictureType;
    picture.displayIndex = v.displayIndex;
    picture.finestQuantiser = 62;
    for (int mb = 0; mb < v.mbCount; ++mb) {
      const _MB_INFO& info = v.mbInfo[mb];
      if (info.bSkipped || (!(info.nType & tovik::kMbIntra) && info.nCodedBlockPattern == 0)) continue;
      ++picture.codedMacroblocks;
      picture.finestQuantiser = std::min(picture.finestQuantiser, info.nQuant);
      picture.coarsestQuantiser = std::max(picture.coarsestQuantiser, info.nQuant);
    }
    pictures_.push_back(picture);
    Drain();
  }

  // Takes every unit whose bytes have all reached the writer's queue (the
  // last bits of a picture wait in the staging word until more follow).
  void Drain() {
    while (tovik::queuedVideoUnits() > 0) {
      const VideoUnit& unit = tovik::queuedVideoUnit(0);
      if (tovik::videoWriter.fill < static_cast<int32_t>(unit.bytes)) return;
      const size_t at = stream_.size();
      stream_.resize(at + unit.bytes);
      tovik::videoWriter.takeBytes(stream_.data() + at, static_cast<int>(unit.bytes));
      CodedPicture& picture = pictures_[drained_++];
      picture.bytes = unit.bytes;
      picture.dts = unit.dts.ticks();
      picture.pts = unit.pts.ticks();
      VideoUnit taken;
      tovik::takeQueuedVideoUnit(taken);
    }
  }

  EncodeOptions options_;
  int framesPut_ = 0;
  size_t drained_ = 0;
  std::vector<uint8_t> stream_;
  std::vector<CodedPicture> pictures_;
  std::map<int, std::vector<uint8_t>> reconstruction_;
  tovik::VbvCounters vbv_;
};

}  // namespace videoharness
