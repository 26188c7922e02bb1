#include "mpeg/video/macroblock_activity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace tovik {
namespace {

double PlainBlockVariance(const uint8_t* p, int rowStep) {
  int sum = 0, sumSquares = 0;
  for (int y = 0; y < 8; ++y, p += rowStep)
    for (int x = 0; x < 8; ++x) {
      sum += p[x];
      sumSquares += p[x] * p[x];
    }
  const double mean = sum / 64.0;
  return sumSquares / 64.0 - mean * mean;
}

// The smallest variance of the four frame blocks (and the four field blocks)
// plus 1, exactly as plain loops give it, on random, flat, extreme and
// one-quiet-block macroblocks inside a wider picture.
TEST(MacroblockActivity, SmallestBlockVariancePlusOne) {
  constexpr int kStride = 48;
  std::mt19937 random(5);
  for (int pattern = 0; pattern < 6; ++pattern) {
    std::vector<uint8_t> picture(kStride * 16);
    for (size_t i = 0; i < picture.size(); ++i) {
      const int x = int(i % kStride), y = int(i / kStride);
      switch (pattern) {
        case 0: picture[i] = uint8_t(random()); break;
        case 1: picture[i] = 128; break;
        case 2: picture[i] = (x + y) % 2 ? 255 : 0; break;
        case 3: picture[i] = y % 2 ? 255 : 0; break;  // flat fields, busy frame blocks
        case 4: picture[i] = x >= 24 && y >= 8 ? 77 : uint8_t(random()); break;
        default: picture[i] = uint8_t(random() % 3 + 250); break;
      }
    }
    const uint8_t* luma = picture.data() + 16;
    for (const bool fieldBlocks : {false, true}) {
      double smallest = 1e30;
      for (int b = 0; b < 4; ++b)
        smallest = std::min(smallest, PlainBlockVariance(luma + (b >> 1) * 8 * kStride + (b & 1) * 8, kStride));
      if (fieldBlocks)
        for (int b = 0; b < 4; ++b)
          smallest = std::min(smallest, PlainBlockVariance(luma + (b >> 1) * kStride + (b & 1) * 8, 2 * kStride));
      EXPECT_EQ(MacroblockActivity(luma, kStride, fieldBlocks), smallest + 1)
          << "pattern " << pattern << (fieldBlocks ? ", field blocks" : "");
    }
  }
}

}  // namespace
}  // namespace tovik
