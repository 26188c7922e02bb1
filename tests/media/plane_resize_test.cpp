#include "media/plane_resize.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace tovik {
namespace {

struct ResizeCase {
  int32_t sourceWidth, sourceHeight, targetWidth, targetHeight;
};

// The packed form against the one-sample form: down and up, the sizes of the
// disc types' planes, odd sizes, one-sample-wide and one-row sources, and
// rows padded beyond their samples (the last columns read nothing past a row).
TEST(PlaneResize, VectorFormMatchesSampleBySample) {
  const ResizeCase cases[] = {{720, 576, 352, 288}, {360, 288, 176, 144}, {720, 576, 480, 576}, {352, 288, 720, 576},
                              {176, 144, 360, 288}, {17, 9, 8, 5},        {9, 3, 100, 7},       {1, 5, 40, 3},
                              {40, 1, 13, 6},       {4, 4, 64, 64},       {64, 2, 3, 1},        {1000, 8, 999, 8}};
  std::mt19937 random(17);
  for (const ResizeCase& c : cases) {
    for (const int32_t padding : {0, 13}) {
      const int32_t sourcePitch = c.sourceWidth + padding, targetPitch = c.targetWidth + padding;
      // Exactly the plane: a read past its last sample would be out of bounds.
      std::vector<uint8_t> source(size_t(sourcePitch) * (c.sourceHeight - 1) + c.sourceWidth);
      for (uint8_t& sample : source) sample = static_cast<uint8_t>(random());
      std::vector<uint8_t> wide(size_t(targetPitch) * c.targetHeight, 7), portable(wide);
      ResizePlaneBilinear(source.data(), sourcePitch, c.sourceWidth, c.sourceHeight, wide.data(), targetPitch,
                          c.targetWidth, c.targetHeight);
      ResizePlaneBilinearPortable(source.data(), sourcePitch, c.sourceWidth, c.sourceHeight, portable.data(),
                                  targetPitch, c.targetWidth, c.targetHeight);
      EXPECT_EQ(wide, portable) << c.sourceWidth << "x" << c.sourceHeight << " to " << c.targetWidth << "x"
                                << c.targetHeight << ", padding " << padding;
    }
  }
}

}  // namespace
}  // namespace tovik
