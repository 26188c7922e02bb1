#pragma once
// The sound of one output frame: exactly the share of 44.1 kHz stereo pairs
// that belongs to the frame, so that sound and picture never drift apart,
// taken from what the source delivered or made of silence.
#include <cstdint>
#include <vector>

namespace tovik {

class FrameSound {
 public:
  explicit FrameSound(double frameRate) : frameRate_(frameRate) {}

  // Fills the values of output frame i from what the source delivered (null
  // for none); a short block is completed with silence, a long one cut.
  void Take(int64_t i, const char* delivered, int32_t deliveredBytes, int32_t deliveredPairs);

  const int16_t* Values() const { return values_.data(); }
  int32_t Count() const { return static_cast<int32_t>(values_.size()); }
  int32_t Pairs() const { return Count() / 2; }

 private:
  double frameRate_;
  std::vector<int16_t> values_;
};

}  // namespace tovik
