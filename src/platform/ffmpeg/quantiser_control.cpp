#include "platform/ffmpeg/quantiser_control.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace tovik {

QuantiserControl::QuantiserControl(int64_t bitsPerSecond, double frameRate, int32_t lowest, int32_t highest)
    : frameBits_(double(bitsPerSecond) / frameRate),
      window_(std::max(1.0, 2 * frameRate)),
      lowest_(lowest),
      highest_(highest),
      last_(std::clamp(kFirstPassQuantiser, lowest, highest)) {}

QuantiserControl::QuantiserControl(int64_t bitsPerSecond, double frameRate, int32_t lowest, int32_t highest,
                                   std::vector<int64_t> firstPassBits)
    : QuantiserControl(bitsPerSecond, frameRate, lowest, highest) {
  planned_ = std::move(firstPassBits);
  plannedLeft_ = double(std::accumulate(planned_.begin(), planned_.end(), int64_t(0)));
}

int32_t QuantiserControl::Rounded(double wanted) {
  wanted = std::clamp(wanted + carried_, double(lowest_), double(highest_));
  last_ = std::clamp(int32_t(std::lround(wanted)), lowest_, highest_);
  carried_ = std::clamp(wanted - last_, -0.5, 0.5);
  return last_;
}

int32_t QuantiserControl::NextQuantiser() {
  if (frame_ < planned_.size()) {
    const double budgetLeft = std::max(frameBits_ * double(planned_.size() - frame_) / 4,
                                       frameBits_ * double(planned_.size()) - spentSoFar_);
    const double strayed = predictedSoFar_ > 0 ? spentSoFar_ / predictedSoFar_ : 1.0;
    return Rounded(kFirstPassQuantiser * plannedLeft_ * strayed / budgetLeft);
  }
  if (complexity_ > 0) {
    // Never aim below a quarter share: a long overrun is paid back gradually.
    const double aim = std::max(frameBits_ / 4, frameBits_ - overrun_ / window_);
    return Rounded(complexity_ / aim);
  }
  return last_;
}

void QuantiserControl::FrameCoded(int64_t bits) {
  const double measured = double(bits) * last_;
  // The first frame is a key frame, dearer than most: it starts the estimate
  // high, and the average over about a second brings it down.
  complexity_ = complexity_ > 0 ? complexity_ + (measured - complexity_) / std::max(1.0, window_ / 2) : measured;
  overrun_ += double(bits) - frameBits_;
  if (frame_ < planned_.size()) {
    predictedSoFar_ += double(planned_[frame_]) * kFirstPassQuantiser / last_;
    plannedLeft_ -= double(planned_[frame_]);
    spentSoFar_ += double(bits);
  }
  ++frame_;
}

}  // namespace tovik
