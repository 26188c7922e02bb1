#include "mpeg/front/chroma_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using tovik::ChromaFieldMode;
using tovik::ChromaSiting;

using Row = std::vector<uint8_t>;

Row HalveWidth(const Row& row, ChromaSiting siting) {
  Row out(row.size() / 2);
  tovik::HalveChromaWidth(row.data(), static_cast<int32_t>(row.size()), 1, siting, out.data());
  return out;
}

// A column is a plane one sample wide.
Row HalveHeight(const Row& column, ChromaFieldMode mode) {
  Row out(column.size() / 2);
  tovik::HalveChromaHeight(column.data(), 1, static_cast<int32_t>(column.size()), mode, out.data());
  return out;
}

Row Impulse(size_t length, size_t at, uint8_t value = 255) {
  Row row(length, 0);
  row[at] = value;
  return row;
}

struct RowCase {
  const char* name;
  Row input;
  Row expected;
};

TEST(ChromaFilter, HalfWidthCases) {
  const RowCase mpeg1[] = {
      // Gain 512/512: a flat row stays flat.
      {"flat", Row(16, 100), Row(8, 100)},
      // An input sample lies under outputs 2k, 2k+1 with weight 228, its
      // neighbours' pairs 70, then -37 (clipped), -21 (clipped), 11, 5.
      {"impulse", Impulse(24, 10), {0, 0, 2, 0, 35, 114, 0, 5, 0, 0, 0, 0}},
      // Indices before the row repeat its first sample.
      {"left edge", Impulse(16, 0, 200), {100, 0, 6, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : mpeg1) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HalveWidth(c.input, ChromaSiting::Mpeg1), c.expected);
  }
  const RowCase mpeg2[] = {
      // This filter's weights add up to 514: flat rows gain a little and 255
      // clips.
      {"flat 128", Row(16, 128), Row(8, 129)},
      {"flat 255", Row(16, 255), Row(8, 255)},
      // On the output's own sample: 256/512 of it.
      {"impulse on even sample", Impulse(24, 10), {0, 0, 0, 0, 0, 128, 0, 0, 0, 0, 0, 0}},
      // Odd samples: 159 at distance 1, -52 (clipped) at 3, 22 at 5.
      {"impulse on odd sample", Impulse(24, 11), {0, 0, 0, 11, 0, 79, 79, 0, 11, 0, 0, 0}},
      // Indices after the row repeat its last sample: 159 - 52 + 22 of it.
      {"right edge", Impulse(16, 15, 200), {0, 0, 0, 0, 0, 9, 0, 50}},
  };
  for (const auto& c : mpeg2) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HalveWidth(c.input, ChromaSiting::Mpeg2), c.expected);
  }
}

TEST(ChromaFilter, HalfHeightCases) {
  const RowCase progressive[] = {
      {"flat", Row(16, 77), Row(8, 77)},
      // The same half-sample filter as the MPEG-1 rows, along the column.
      {"impulse", Impulse(24, 10), {0, 0, 2, 0, 35, 114, 0, 5, 0, 0, 0, 0}},
  };
  for (const auto& c : progressive) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HalveHeight(c.input, ChromaFieldMode::Progressive), c.expected);
  }

  Row fields(16);
  for (size_t i = 0; i < fields.size(); ++i) fields[i] = i % 2 == 0 ? 200 : 50;
  const RowCase interlaced[] = {
      // Each field is filtered on its own (weights add up to 508), so two
      // flat fields stay apart instead of blending into one value.
      {"two flat fields", fields, {198, 50, 198, 50, 198, 50, 198, 50}},
      // Top-field row 8 is t[4]: output 4 weighs it 242, output 2 by 35,
      // output 0 by -10 (clipped), output 6 by -18 (clipped), output 8 by 5.
      {"top field impulse", Impulse(20, 8), {0, 0, 17, 0, 121, 0, 0, 0, 2, 0}},
      // Bottom-field row 9 is b[4]: output 5 weighs it 192, output 3 by 113,
      // output 7 by -38 (clipped), output 1 by 5... mirrored siting.
      {"bottom field impulse", Impulse(20, 9), {0, 0, 0, 56, 0, 96, 0, 0, 0, 5}},
  };
  for (const auto& c : interlaced) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HalveHeight(c.input, ChromaFieldMode::Interlaced), c.expected);
  }
}

// The filters written out directly: sample i of a line of n clamped.
uint8_t Clip(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

TEST(ChromaFilter, WholePlanesFollowTheFilterFormulas) {
  const int width = 46, height = 22;  // tails after the 8-wide vector steps
  std::mt19937 random(3);
  Row plane(width * height);
  for (auto& v : plane) v = static_cast<uint8_t>(random());
  auto at = [&](int x, int y) { return int32_t{plane[std::clamp(y, 0, height - 1) * width + std::clamp(x, 0, width - 1)]}; };

  for (ChromaSiting siting : {ChromaSiting::Mpeg1, ChromaSiting::Mpeg2}) {
    Row out((width / 2) * height);
    tovik::HalveChromaWidth(plane.data(), width, height, siting, out.data());
    for (int y = 0; y < height; ++y)
      for (int k = 0; k < width / 2; ++k) {
        auto x = [&](int i) { return at(i, y); };
        const int32_t expected =
            siting == ChromaSiting::Mpeg2
                ? (22 * (x(2 * k - 5) + x(2 * k + 5)) - 52 * (x(2 * k - 3) + x(2 * k + 3)) +
                   159 * (x(2 * k - 1) + x(2 * k + 1)) + 256 * x(2 * k) + 256) >> 9
                : (228 * (x(2 * k) + x(2 * k + 1)) + 70 * (x(2 * k - 1) + x(2 * k + 2)) -
                   37 * (x(2 * k - 2) + x(2 * k + 3)) - 21 * (x(2 * k - 3) + x(2 * k + 4)) +
                   11 * (x(2 * k - 4) + x(2 * k + 5)) + 5 * (x(2 * k - 5) + x(2 * k + 6)) + 256) >> 9;
        ASSERT_EQ(out[y * (width / 2) + k], Clip(expected)) << y << "," << k;
      }
  }

  Row progressive(width * (height / 2)), interlaced(width * (height / 2));
  tovik::HalveChromaHeight(plane.data(), width, height, ChromaFieldMode::Progressive, progressive.data());
  tovik::HalveChromaHeight(plane.data(), width, height, ChromaFieldMode::Interlaced, interlaced.data());
  const int fieldRows = height / 2;
  for (int c = 0; c < width; ++c)
    for (int k = 0; k < height / 2; ++k) {
      auto x = [&](int i) { return at(c, i); };
      const int32_t halfSample = (228 * (x(2 * k) + x(2 * k + 1)) + 70 * (x(2 * k - 1) + x(2 * k + 2)) -
                                  37 * (x(2 * k - 2) + x(2 * k + 3)) - 21 * (x(2 * k - 3) + x(2 * k + 4)) +
                                  11 * (x(2 * k - 4) + x(2 * k + 5)) + 5 * (x(2 * k - 5) + x(2 * k + 6)) + 256) >> 9;
      ASSERT_EQ(progressive[k * width + c], Clip(halfSample)) << c << "," << k;

      auto t = [&](int i) { return at(c, 2 * std::clamp(i, 0, fieldRows - 1)); };
      auto b = [&](int i) { return at(c, 2 * std::clamp(i, 0, fieldRows - 1) + 1); };
      const int m = k / 2;
      const int32_t field =
          k % 2 == 0
              ? (8 * t(2 * m - 5) + 5 * t(2 * m - 4) - 30 * t(2 * m - 3) - 18 * t(2 * m - 2) + 113 * t(2 * m - 1) +
                 242 * t(2 * m) + 192 * t(2 * m + 1) + 35 * t(2 * m + 2) - 38 * t(2 * m + 3) - 10 * t(2 * m + 4) +
                 11 * t(2 * m + 5) - 2 * t(2 * m + 6) + 256) >> 9
              : (8 * b(2 * m + 6) + 5 * b(2 * m + 5) - 30 * b(2 * m + 4) - 18 * b(2 * m + 3) + 113 * b(2 * m + 2) +
                 242 * b(2 * m + 1) + 192 * b(2 * m) + 35 * b(2 * m - 1) - 38 * b(2 * m - 2) - 10 * b(2 * m - 3) +
                 11 * b(2 * m - 4) - 2 * b(2 * m - 5) + 256) >> 9;
      ASSERT_EQ(interlaced[k * width + c], Clip(field)) << c << "," << k;
    }
}

}  // namespace
