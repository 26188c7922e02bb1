// Field prediction of interlaced pictures: the search finds a field's
// displacement in the right reference field, and the field prediction takes
// its samples from that field's lines with the frame prediction's half-pel
// rule (chroma with the vector halved toward zero).
#include <gtest/gtest.h>

#include <vector>

#include "mpeg/video/field_motion.h"

using namespace tovik;

namespace {

constexpr int kWidth = 96, kHeight = 96;

uint8_t Texture(int x, int y) { return uint8_t((x * 29 + y * y * 7 + (x * y) % 13) & 0xFF); }

TEST(FieldMotion, SearchFindsTheDisplacedField) {
  // The reference's bottom field, moved a pel left and one field line up,
  // is the current picture's top field; its bottom field is the reference's
  // top field moved a pel right.
  std::vector<uint8_t> ref(kWidth * kHeight), cur(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) ref[y * kWidth + x] = Texture(x, y);
  for (int fy = 0; fy < kHeight / 2; ++fy)
    for (int x = 0; x < kWidth; ++x) {
      const int topSource = std::min(kHeight / 2 - 1, fy + 1) * 2 + 1, topX = std::min(kWidth - 1, x + 1);
      cur[(2 * fy) * kWidth + x] = ref[topSource * kWidth + topX];
      cur[(2 * fy + 1) * kWidth + x] = ref[(2 * fy) * kWidth + std::max(0, x - 1)];
    }
  const int x = 32, y = 32, frameVector[2] = {0, 0};
  int sad = -1;
  const FieldVector top = SearchFieldVector(cur.data() + y * kWidth + x, ref.data(), kWidth, kHeight, x, y, 0,
                                            frameVector, &sad);
  EXPECT_EQ(sad, 0);
  EXPECT_EQ(top.select, 1);
  EXPECT_EQ(top.vector[0], 2);
  EXPECT_EQ(top.vector[1], 2);
  const FieldVector bottom = SearchFieldVector(cur.data() + y * kWidth + x, ref.data(), kWidth, kHeight, x, y, 1,
                                               frameVector, &sad);
  EXPECT_EQ(sad, 0);
  EXPECT_EQ(bottom.select, 0);
  EXPECT_EQ(bottom.vector[0], -2);
  EXPECT_EQ(bottom.vector[1], 0);
}

TEST(FieldMotion, PredictionReadsTheSelectedFieldsLines) {
  std::vector<uint8_t> plane(kWidth * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) plane[y * kWidth + x] = Texture(x, y);
  auto at = [&](int x, int y) { return int(plane[y * kWidth + x]); };
  struct Case {
    int component, select, vector[2];
  } cases[] = {{0, 1, {3, -3}}, {0, 0, {-4, 2}}, {1, 1, {-3, -5}}, {2, 0, {7, 3}}};
  for (const Case& c : cases) {
    const int x = 32, y = 32;  // luma position of the macroblock
    const bool luma = c.component == 0;
    const int size = luma ? 16 : 8, lines = luma ? 8 : 4;
    const int px = luma ? x : x / 2, py = luma ? y / 2 : y / 4;
    const int vx = luma ? c.vector[0] : c.vector[0] / 2, vy = luma ? c.vector[1] : c.vector[1] / 2;
    uint8_t out[16 * 8];
    PredictFieldBlock(out, 16, plane.data() + c.select * kWidth, kWidth, c.component, x, y, c.vector);
    for (int r = 0; r < lines; ++r)
      for (int i = 0; i < size; ++i) {
        // Field line l of the selected field is plane line 2l + select.
        const int fx = px + i + (vx >> 1), fy = py + r + (vy >> 1);
        const int a = at(fx, 2 * fy + c.select), b = at(fx + 1, 2 * fy + c.select);
        const int d = at(fx, 2 * fy + 2 + c.select), e = at(fx + 1, 2 * fy + 2 + c.select);
        const int expected = (vx & 1) && (vy & 1) ? (a + b + d + e + 2) >> 2
                             : (vx & 1)           ? (a + b + 1) >> 1
                             : (vy & 1)           ? (a + d + 1) >> 1
                                                  : a;
        ASSERT_EQ(out[16 * r + i], expected) << "component " << c.component << " line " << r << " column " << i;
      }
  }
}

}  // namespace
