// Interlaced frames made whole through the deinterlacer: one bar where the
// two fields showed it at two places, the same pictures whether the frames
// are read in order or by jumps, and the last frame too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/frame_layout.h"
#include "fake_source.h"
#include "media/deinterlaced_frames.h"

namespace {

constexpr int kWidth = 64, kHeight = 32;

// A bright bar four columns wide, in the top field at 8 k + 4, in the bottom
// field (the later instant) four columns further on.
class MovingBarSource : public FakeSource {
 public:
  MovingBarSource() : FakeSource(kWidth, kHeight, 6) { nFieldOrder = 2; }
  bool GetFrame(uint32_t index, _bufferPtr<char>& buffer, int32_t& stride) override {
    if (index >= nFrameCount) return false;
    ++framesRead;
    stride = tovik::FrameStride(kWidth);
    if (!buffer.EnsureSize(static_cast<int32_t>(tovik::FrameBytes(kWidth, kHeight)))) return false;
    for (int row = 0; row < kHeight; ++row) {
      const int pictureRow = kHeight - 1 - row;
      const int bar = 8 * static_cast<int>(index) + 4 + (pictureRow % 2 ? 4 : 0);
      for (int x = 0; x < kWidth; ++x)
        for (int c = 0; c < 4; ++c)
          buffer[(row * kWidth + x) * 4 + c] = static_cast<char>(c == 3 ? 0 : x >= bar && x < bar + 4 ? 235 : 60);
    }
    return true;
  }
};

// The bright columns of the middle rows.
std::vector<int> BrightColumns(const _bufferPtr<char>& frame) {
  std::vector<int> columns;
  for (int x = 0; x < kWidth; ++x) {
    bool bright = true;
    for (int row = 12; row < 20; ++row)
      bright = bright && static_cast<uint8_t>(frame[(row * kWidth + x) * 4 + 1]) > 150;
    if (bright) columns.push_back(x);
  }
  return columns;
}

TEST(DeinterlacedFrames, OneBarInEveryRowAtTheFirstFieldsPlace) {
  std::string error;
  MovingBarSource source;
  ASSERT_TRUE(tovik::DeinterlacedFrames::Available(source.nWidth, source.nHeight, error)) << error;
  tovik::DeinterlacedFrames frames;
  std::vector<std::vector<char>> inOrder;
  for (int k = 0; k < 6; ++k) {
    _bufferPtr<char> frame;
    ASSERT_TRUE(frames.Get(source, k, true, frame)) << k;
    const std::vector<int> columns = BrightColumns(frame);
    ASSERT_FALSE(columns.empty()) << k;
    EXPECT_GE(columns.front(), 8 * k + 3) << k;
    EXPECT_LE(columns.back(), 8 * k + 8) << k;
    inOrder.emplace_back(frame.Data(), frame.Data() + frame.Count());
  }
  EXPECT_EQ(source.framesRead, 6);  // each frame read once
  for (const int k : {3, 1, 5, 5, 0, 2}) {
    _bufferPtr<char> frame;
    ASSERT_TRUE(frames.Get(source, k, true, frame)) << k;
    EXPECT_EQ(std::vector<char>(frame.Data(), frame.Data() + frame.Count()), inOrder[k]) << k;
  }
}

}  // namespace
