#include "mpeg/front/colour_convert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using tovik::ConvertFrameToYCbCr;

struct Bgr {
  uint8_t b, g, r;
};

// A frame in the frame layout: rows bottom-up, four bytes a pixel.
std::vector<uint8_t> FlatFrame(int width, int height, Bgr colour, uint8_t fourth = 0) {
  std::vector<uint8_t> frame(width * height * 4);
  for (size_t p = 0; p < frame.size(); p += 4) {
    frame[p] = colour.b;
    frame[p + 1] = colour.g;
    frame[p + 2] = colour.r;
    frame[p + 3] = fourth;
  }
  return frame;
}

struct Planes {
  std::vector<uint8_t> y, cb, cr;
  Planes(int width, int height) : y(width * height), cb(width * height), cr(width * height) {}
};

struct ColourCase {
  const char* name;
  Bgr colour;
  int y, cb, cr;
};

TEST(ColourConvert, PureColoursAndGreysGiveTheirBt601Values) {
  // Studio range: black 16, neutral chroma 128; the primaries as BT.601 gives
  // them (the 219/256 scaling puts white one step below 235).
  const ColourCase cases[] = {
      {"black", {0, 0, 0}, 16, 128, 128},       {"white", {255, 255, 255}, 234, 128, 128},
      {"grey", {128, 128, 128}, 126, 128, 128}, {"red", {0, 0, 255}, 81, 90, 240},
      {"green", {0, 255, 0}, 144, 54, 35},      {"blue", {255, 0, 0}, 41, 240, 110},
      {"yellow", {0, 255, 255}, 209, 16, 146},  {"magenta", {255, 0, 255}, 106, 202, 221},
      {"cyan", {255, 255, 0}, 169, 166, 16},
  };
  // Width 21 covers the vector path and its tail in every row.
  const int width = 21, height = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fourth byte must not matter.
    const auto frame = FlatFrame(width, height, c.colour, 0xA5);
    Planes out(width, height);
    ConvertFrameToYCbCr(frame.data(), width, height, width * 4, out.y.data(), out.cb.data(), out.cr.data());
    for (int i = 0; i < width * height; ++i) {
      ASSERT_EQ(out.y[i], c.y) << i;
      ASSERT_EQ(out.cb[i], c.cb) << i;
      ASSERT_EQ(out.cr[i], c.cr) << i;
    }
  }
}

TEST(ColourConvert, LastRowInMemoryBecomesTheTopRow) {
  const int width = 4, height = 3;
  auto frame = FlatFrame(width, height, {0, 0, 0});
  // Memory row 2 is the top of the picture: make it red.
  for (int x = 0; x < width; ++x) frame[(2 * width + x) * 4 + 2] = 255;
  Planes out(width, height);
  ConvertFrameToYCbCr(frame.data(), width, height, width * 4, out.y.data(), out.cb.data(), out.cr.data());
  for (int x = 0; x < width; ++x) {
    EXPECT_EQ(out.y[x], 81);
    EXPECT_EQ(out.cr[x], 240);
    EXPECT_EQ(out.y[2 * width + x], 16);
  }
}

TEST(ColourConvert, EveryPixelFollowsTheFifteenBitFormulas) {
  // The formulas written out directly, against random pixels in rows of a
  // width that is not a multiple of the vector width and a padded stride.
  const int width = 37, height = 5, stride = width * 4 + 12;
  std::mt19937 random(7);
  std::vector<uint8_t> frame(stride * height);
  for (auto& byte : frame) byte = static_cast<uint8_t>(random());
  Planes out(width, height);
  ConvertFrameToYCbCr(frame.data(), width, height, stride, out.y.data(), out.cb.data(), out.cr.data());
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &frame[(height - 1 - row) * stride + x * 4];
      const int32_t b = p[0], g = p[1], r = p[2];
      const int32_t y = (((3736 * b + 19235 * g + 9798 * r) * 219 >> 8) + 16 * 32768 + 16384) >> 15;
      const int32_t cb = (((16384 * b - 10846 * g - 5538 * r) * 224 >> 8) + 128 * 32768 + 16384) >> 15;
      const int32_t cr = (((-2654 * b - 13730 * g + 16384 * r) * 224 >> 8) + 128 * 32768 + 16384) >> 15;
      const int i = row * width + x;
      ASSERT_EQ(out.y[i], y) << row << "," << x;
      ASSERT_EQ(out.cb[i], cb) << row << "," << x;
      ASSERT_EQ(out.cr[i], cr) << row << "," << x;
      ASSERT_TRUE(y >= 16 && y <= 235 && cb >= 16 && cb <= 240 && cr >= 16 && cr <= 240);
    }
}

}  // namespace
