#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tovik {

// Rate control by whole-frame quantisers, for libxvid, whose own one pass
// cannot be held to the asked rate (8 % over at 400 kbit/s on 30 s of street
// footage; it takes no buffer or tolerance) and whose own second pass misses
// it by a third on short or noisy clips.
//
// One pass: each frame's bits times its quantiser estimate the picture's
// complexity; the next quantiser spends the frame's share of the rate, less
// what the frames so far ran over, spread across two seconds.
// Second pass: the first pass coded every frame at kFirstPassQuantiser; each
// frame then gets one common quantiser for the frames still to come, chosen so
// that their first-pass bits, scaled to it and by how far the frames so far
// strayed from that scaling, fill what is left of the budget.
// Fractions of a quantiser are carried to the next frame in both.
class QuantiserControl {
 public:
  static constexpr int32_t kFirstPassQuantiser = 4;

  QuantiserControl(int64_t bitsPerSecond, double frameRate, int32_t lowest, int32_t highest);
  // The second pass, with the first pass's bits of every frame.
  QuantiserControl(int64_t bitsPerSecond, double frameRate, int32_t lowest, int32_t highest,
                   std::vector<int64_t> firstPassBits);

  int32_t NextQuantiser();
  void FrameCoded(int64_t bits);

 private:
  int32_t Rounded(double wanted);

  double frameBits_;
  double window_;       // frames over which a deviation is paid back
  double complexity_ = 0;
  double overrun_ = 0;  // bits spent beyond the frames' shares so far
  double carried_ = 0;
  int32_t lowest_, highest_;
  int32_t last_;
  // Second pass
  std::vector<int64_t> planned_;
  double plannedLeft_ = 0;    // first-pass bits of the frames not yet coded
  double predictedSoFar_ = 0;  // what the scaling foretold for the frames coded
  double spentSoFar_ = 0;
  size_t frame_ = 0;
};

}  // namespace tovik
