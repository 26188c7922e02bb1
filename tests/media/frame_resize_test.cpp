// The bilinear resize against the fixed-point rule worked by hand.
#include <gtest/gtest.h>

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

TEST(ResizeFrameBilinear, TwoByTwoToFourByFourFollowsTheFixedPointRule) {
  const auto source = PatternFrame(2, 2);
  _bufferPtr<char> target;
  ASSERT_TRUE(ResizeFrameBilinear(source.data(), target, 2, 2, 4, 4));
  ASSERT_EQ(target.Count(), 64);
  const auto* s = reinterpret_cast<const uint8_t*>(source.data());
  // First target pixel is the first source pixel, fourth byte 0.
  EXPECT_EQ(Pixel(target, 4, 0, 0)[0], s[0]);
  EXPECT_EQ(Pixel(target, 4, 0, 0)[1], s[1]);
  EXPECT_EQ(Pixel(target, 4, 0, 0)[2], s[2]);
  EXPECT_EQ(Pixel(target, 4, 0, 0)[3], 0);
  // sx = sy = 8192: target (3,3) has X = Y = 24576.
  // wRight = (24576*8192)>>15 = 6144, wLeft = 8192-6144 = 2048,
  // wLowRight = (24576*24576)>>15 = 18432, wLowLeft = 24576-18432 = 6144.
  for (int channel = 0; channel < 3; ++channel) {
    const int p00 = s[channel], p01 = s[4 + channel], p10 = s[8 + channel], p11 = s[12 + channel];
    const int expected = (2048 * p00 + 6144 * p01 + 6144 * p10 + 18432 * p11) >> 15;
    EXPECT_EQ(Pixel(target, 4, 3, 3)[channel], expected) << channel;
  }
  // Target (1,2): Y = 8192, X = 16384.
  // wRight = (16384*24576)>>15 = 12288, wLeft = 24576-12288 = 12288,
  // wLowRight = (8192*16384)>>15 = 4096, wLowLeft = 8192-4096 = 4096.
  for (int channel = 0; channel < 3; ++channel) {
    const int expected = (12288 * s[channel] + 12288 * s[4 + channel] + 4096 * s[8 + channel] +
                          4096 * s[12 + channel]) >> 15;
    EXPECT_EQ(Pixel(target, 4, 1, 2)[channel], expected) << channel;
  }
}

TEST(ResizeFrameBilinear, WiderAndShorterInOnePassSamplesInsideTheSource) {
  // 3 x 5 to 7 x 2: sx = (2*32768)/7 = 9362, sy = (4*32768)/2 = 65536.
  const auto source = PatternFrame(3, 5);
  _bufferPtr<char> target(4);  // too small: replaced
  ASSERT_TRUE(ResizeFrameBilinear(source.data(), target, 3, 5, 7, 2));
  ASSERT_EQ(target.Count(), 7 * 2 * 4);
  const auto* s = reinterpret_cast<const uint8_t*>(source.data());
  auto sourcePixel = [&](int r, int c, int ch) { return static_cast<int>(s[(r * 3 + c) * 4 + ch]); };
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 7; ++j) {
      const int fy = i * 65536, fx = j * 9362;
      const int r0 = fy >> 15, c0 = fx >> 15, y = fy & 32767, x = fx & 32767;
      const int wRight = (x * (32768 - y)) >> 15, wLeft = 32768 - y - wRight;
      const int wLowRight = (y * x) >> 15, wLowLeft = y - wLowRight;
      for (int ch = 0; ch < 3; ++ch) {
        const int expected = (wLeft * sourcePixel(r0, c0, ch) + wRight * sourcePixel(r0, c0 + 1, ch) +
                              wLowLeft * sourcePixel(r0 + 1, c0, ch) + wLowRight * sourcePixel(r0 + 1, c0 + 1, ch)) >>
                             15;
        EXPECT_EQ(Pixel(target, 7, i, j)[ch], expected) << i << "," << j << "," << ch;
      }
      EXPECT_EQ(Pixel(target, 7, i, j)[3], 0);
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
