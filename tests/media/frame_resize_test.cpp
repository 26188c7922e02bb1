// The bilinear resize against the fixed-point rule worked by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "media/frame_resize.h"

namespace {

// A frame whose pixel (row r, column c) in memory order has distinct values.
std::vector<char> PatternFrame(int width, int height) {
  std::vector<char> frame(static_cast<size_t>(width) * height * 4);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      uint8_t* p = reinterpret_cast<uint8_t*>(&frame[(r * width + c) * 4]);
      p[0] = static_cast<uint8_t>(10 + 40 * c + 7 * r);
      p[1] = static_cast<uint8_t>(200 - 30 * r);
      p[2] = static_cast<uint8_t>(5 * c * r + 1);
      p[3] = 0x55;  // never copied into a resized frame
    }
  return frame;
}

const uint8_t* Pixel(const _bufferPtr<char>& frame, int width, int r, int c) {
  return reinterpret_cast<const uint8_t*>(frame.Data()) + (r * width + c) * 4;
}

}  // namespace

TEST(ResizeFrameBilinear, EqualSizesCopyTheFrameUnchanged) {
  const auto source = PatternFrame(2, 2);
  _bufferPtr<char> target;
  ASSERT_TRUE(ResizeFrameBilinear(source.data(), target, 2, 2, 2, 2));
  ASSERT_EQ(target.Count(), 16);
  EXPECT_EQ(std::vector<char>(target.Data(), target.Data() + 16), source);
}

TEST(ResizeFrameBilinear, TwoByTwoToFourByFourSamplesCentreOnCentre) {
  const auto source = PatternFrame(2, 2);
  _bufferPtr<char> target;
  ASSERT_TRUE(ResizeFrameBilinear(source.data(), target, 2, 2, 4, 4));
  ASSERT_EQ(target.Count(), 64);
  const auto* s = reinterpret_cast<const uint8_t*>(source.data());
  // Positions (i + 1/2) * 2/4 - 1/2: -0.25 (clamped to 0), 0.25, 0.75, 1.25
  // (clamped to 1). The corners are the source's corners, fourth byte 0.
  for (int channel = 0; channel < 3; ++channel) {
    EXPECT_EQ(Pixel(target, 4, 0, 0)[channel], s[channel]);
    EXPECT_EQ(Pixel(target, 4, 3, 3)[channel], s[12 + channel]);
  }
  EXPECT_EQ(Pixel(target, 4, 0, 0)[3], 0);
  // Target (1,2): Y = 0.25 = 8192, X = 0.75 = 24576.
  // wRight = (24576*24576)>>15 = 18432, wLeft = 24576-18432 = 6144,
  // wLowRight = (8192*24576)>>15 = 6144, wLowLeft = 8192-6144 = 2048.
  for (int channel = 0; channel < 3; ++channel) {
    const int expected = (6144 * s[channel] + 18432 * s[4 + channel] + 2048 * s[8 + channel] +
                          6144 * s[12 + channel]) >> 15;
    EXPECT_EQ(Pixel(target, 4, 1, 2)[channel], expected) << channel;
  }
}

TEST(ResizeFrameBilinear, WiderAndShorterInOnePassSamplesInsideTheSource) {
  // 3 x 5 to 7 x 2: rows at 0.75 and 3.25; columns at (j + 1/2) * 3/7 - 1/2.
  const auto source = PatternFrame(3, 5);
  _bufferPtr<char> target(4);  // too small: replaced
  ASSERT_TRUE(ResizeFrameBilinear(source.data(), target, 3, 5, 7, 2));
  ASSERT_EQ(target.Count(), 7 * 2 * 4);
  const auto* s = reinterpret_cast<const uint8_t*>(source.data());
  auto sourcePixel = [&](int r, int c, int ch) { return static_cast<int>(s[(r * 3 + c) * 4 + ch]); };
  const int rows[] = {24576, 106496};
  const int columns[] = {0, 4681, 18724, 32768, 46811, 60854, 65536};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 7; ++j) {
      const int fy = rows[i], fx = columns[j];
      const int r0 = fy >> 15, c0 = fx >> 15, y = fy & 32767, x = fx & 32767;
      const int c1 = std::min(c0 + 1, 2);
      const int wRight = (x * (32768 - y)) >> 15, wLeft = 32768 - y - wRight;
      const int wLowRight = (y * x) >> 15, wLowLeft = y - wLowRight;
      for (int ch = 0; ch < 3; ++ch) {
        const int expected = (wLeft * sourcePixel(r0, c0, ch) + wRight * sourcePixel(r0, c1, ch) +
                              wLowLeft * sourcePixel(r0 + 1, c0, ch) + wLowRight * sourcePixel(r0 + 1, c1, ch)) >>
                             15;
        EXPECT_EQ(Pixel(target, 7, i, j)[ch], expected) << i << "," << j << "," << ch;
      }
      EXPECT_EQ(Pixel(target, 7, i, j)[3], 0);
    }
}

// A resize that keeps one side keeps every row (or column) as it was: a 576-row
// picture narrowed to 480 columns must not walk its rows, or a frame's two
// fields swap and blend.
TEST(ResizeFrameBilinear, AnUnchangedSideIsCopiedNotResampled) {
  const auto source = PatternFrame(9, 8);
  const auto* s = reinterpret_cast<const uint8_t*>(source.data());
  _bufferPtr<char> narrower, shorter;
  ASSERT_TRUE(ResizeFrameBilinear(source.data(), narrower, 9, 8, 5, 8));
  ASSERT_TRUE(ResizeFrameBilinear(source.data(), shorter, 9, 8, 9, 3));
  for (int r = 0; r < 8; ++r)  // green depends on the row only
    for (int c = 0; c < 5; ++c) EXPECT_EQ(Pixel(narrower, 5, r, c)[1], s[(r * 9) * 4 + 1]) << r << "," << c;
  for (int r = 0; r < 3; ++r)  // blue at the same column, rows mixed
    for (int c = 0; c < 9; ++c) {
      const int fy = (2 * r + 1) * 8 * 32768 / 6 - 16384;
      const int y = fy & 32767;
      const int above = s[((fy >> 15) * 9 + c) * 4], below = s[(((fy >> 15) + 1) * 9 + c) * 4];
      EXPECT_EQ(Pixel(shorter, 9, r, c)[0], ((32768 - y) * above + y * below) >> 15) << r << "," << c;
    }
}

TEST(ResizeFrameBilinear, OnePixelWideOrHighSourceUsesThePixelItself) {
  // Read beyond the source would show up under AddressSanitizer.
  const auto column = PatternFrame(1, 3);
  _bufferPtr<char> target;
  ASSERT_TRUE(ResizeFrameBilinear(column.data(), target, 1, 3, 4, 6));
  const auto* s = reinterpret_cast<const uint8_t*>(column.data());
  for (int j = 0; j < 4; ++j) EXPECT_EQ(Pixel(target, 4, 0, j)[0], s[0]);
  const auto row = PatternFrame(3, 1);
  ASSERT_TRUE(ResizeFrameBilinear(row.data(), target, 3, 1, 2, 5));
  EXPECT_EQ(Pixel(target, 2, 4, 0)[1], reinterpret_cast<const uint8_t*>(row.data())[1]);
}

TEST(ResizeFrameBilinear, RefusesSizesThatAreNotPositive) {
  const auto source = PatternFrame(2, 2);
  _bufferPtr<char> target;
  EXPECT_FALSE(ResizeFrameBilinear(source.data(), target, 2, 2, 0, 4));
  EXPECT_FALSE(ResizeFrameBilinear(source.data(), target, -2, 2, 4, 4));
}
