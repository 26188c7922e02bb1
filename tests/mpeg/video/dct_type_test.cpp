// The dct_type of interlaced pictures: the vertical activity of both
// arrangements (every form the same), the choice it makes, and the moves
// between frame and field order of the luma.
#include <gtest/gtest.h>

#include <random>

#include "mpeg/video/dct_type.h"

using namespace tovik;

namespace {

struct Measured {
  uint32_t frame, field;
};

Measured Measure(VerticalActivityFunction form, const uint8_t* source, const uint8_t* prediction, int stride) {
  uint32_t activity[2] = {~0u, ~0u};
  form(source, prediction, stride, activity);
  return {activity[0], activity[1]};
}

TEST(DctType, KnownActivitiesAndChoices) {
  struct Case {
    const char* name;
    int (*error)(int r, int c);  // the luma error at line r, column c
    uint32_t frame, field;
    bool fieldDct;
  } cases[] = {
      // A ramp of 10 per line: 15 x 16 steps of 10, 14 x 16 of 20.
      {"ramp", [](int r, int) { return 10 * r; }, 15 * 16 * 100, 14 * 16 * 400, false},
      // The comb of a moving edge: the fields disagree, each field is flat.
      {"comb", [](int r, int) { return (r & 1) ? 100 : -100; }, 15 * 16 * 200 * 200, 0, true},
      {"flat", [](int, int) { return 7; }, 0, 0, false},
      // One column of the bottom field grows by 6 a line, the top field's
      // stays 0: frame steps 3, 3, 9, 9, ... 15 (squares 18 x 455 + 225 x 9),
      // field steps 7 x 6.
      {"one column", [](int r, int c) { return c == 5 && (r & 1) ? 3 * r : 0; }, 10215, 7 * 36, true},
  };
  for (const Case& c : cases) {
    // The error as source minus a prediction that is not flat.
    uint8_t source[16 * 24], prediction[16 * 24];
    for (int r = 0; r < 16; ++r)
      for (int x = 0; x < 24; ++x) {
        const int p = 128 + ((r * 7 + x * 3) % 11) - 5 - (x < 16 ? c.error(r, x) / 2 : 0);
        prediction[r * 24 + x] = uint8_t(p);
        source[r * 24 + x] = uint8_t(p + (x < 16 ? c.error(r, x) : 0));
      }
    for (VerticalActivityFunction form : {VerticalActivityPortable, VerticalActivityPacked}) {
      const Measured m = Measure(form, source, prediction, 24);
      EXPECT_EQ(m.frame, c.frame) << c.name;
      EXPECT_EQ(m.field, c.field) << c.name;
      const uint32_t activity[2] = {m.frame, m.field};
      EXPECT_EQ(FieldDctChosen(activity), c.fieldDct) << c.name;
    }
  }
}

TEST(DctType, EveryFormMeasuresTheSame) {
  std::mt19937 rng(28);
  constexpr int kStride = 40;
  for (int trial = 0; trial < 3000; ++trial) {
    uint8_t source[16 * kStride], prediction[16 * kStride];
    const int kind = trial % 3;  // noise, extremes, combed picture
    for (int i = 0; i < 16 * kStride; ++i) {
      const uint32_t n = rng();
      const uint8_t combed = uint8_t(((i / kStride) & 1) * 200 + n % 40);
      source[i] = kind == 1 ? ((n & 1) ? 255 : 0) : kind == 2 ? combed : uint8_t(n);
      prediction[i] = kind == 1 ? ((n & 2) ? 255 : 0) : uint8_t(n >> 8);
    }
    const int offset = trial % 24;
    const Measured portable = Measure(VerticalActivityPortable, source + offset, prediction + offset, kStride);
    const Measured packed = Measure(VerticalActivityPacked, source + offset, prediction + offset, kStride);
    ASSERT_EQ(packed.frame, portable.frame) << "trial " << trial;
    ASSERT_EQ(packed.field, portable.field) << "trial " << trial;
  }
}

// By fields and back: the top field's lines first, and a residual made by
// fields lands on the lines it came from.
TEST(DctType, FieldOrderAndBack) {
  constexpr int kStride = 20;
  uint8_t luma[16 * kStride];
  for (int i = 0; i < 16 * kStride; ++i) luma[i] = uint8_t(i * 37 + i / kStride);
  uint8_t byFields[256];
  ArrangeLumaByFields(luma, kStride, byFields);
  // Line r of the arrangement is line 2r of the frame, or 2(r - 8) + 1.
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c)
      ASSERT_EQ(byFields[16 * r + c], luma[(r < 8 ? 2 * r : 2 * (r - 8) + 1) * kStride + c]) << r << "," << c;
  // The blocks of the arrangement: block b holds half b & 1 of field b >> 1.
  int16_t blocks[4][64];
  for (int b = 0; b < 4; ++b)
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) blocks[b][8 * r + c] = byFields[16 * (8 * (b >> 1) + r) + 8 * (b & 1) + c];
  const int16_t* const pointers[4] = {blocks[0], blocks[1], blocks[2], blocks[3]};
  int16_t frameOrder[4 * 64];
  LumaResidualToFrameOrder(pointers, frameOrder);
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c)
      ASSERT_EQ(frameOrder[64 * (2 * (r / 8) + c / 8) + 8 * (r % 8) + c % 8], luma[r * kStride + c]) << r << "," << c;
}

}  // namespace
