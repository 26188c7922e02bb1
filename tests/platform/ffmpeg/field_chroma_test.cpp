// NTSC DV's 4:1:1 chroma made interlaced 4:2:0: each field's rows from its
// own rows only, sited as MPEG-2 sites them, the columns doubled.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ffmpeg/field_chroma.h"

namespace {

TEST(FieldChroma, EachFieldsRowsComeFromThatFieldOnly) {
  constexpr int kWidth = 5, kHeight = 8, kPitch = 7;
  // Top field rows hold 40 + 8 * (field row), bottom field rows 200 - 8 * ...,
  // with a column ramp; the padding beyond the width is never read.
  std::vector<uint8_t> src(kPitch * kHeight, 255);
  for (int r = 0; r < kHeight; ++r)
    for (int k = 0; k < kWidth; ++k)
      src[r * kPitch + k] = uint8_t((r % 2 ? 200 - 8 * (r / 2) : 40 + 8 * (r / 2)) + 2 * k);
  std::vector<uint8_t> dst(2 * kWidth * kHeight / 2);
  tovik::Chroma411To420ByFields(src.data(), kPitch, kWidth, kHeight, dst.data());
  // Output row 0: top field rows 0 and 1 (40, 48) weighed 3:1 -> 42;
  // row 1: bottom field rows 0 and 1 (200, 192) weighed 1:3 -> 194;
  // rows 2 and 3: the fields' rows 2 and 3 the same way.
  const int firstColumn[4] = {42, 194, 58, 178};
  for (int row = 0; row < 4; ++row)
    for (int k = 0; k < kWidth; ++k) {
      const int here = firstColumn[row] + 2 * k, next = k + 1 < kWidth ? here + 2 : here;
      EXPECT_EQ(dst[row * 2 * kWidth + 2 * k], here) << row << " " << k;
      EXPECT_EQ(dst[row * 2 * kWidth + 2 * k + 1], (here + next + 1) / 2) << row << " " << k;
    }
}

}  // namespace
