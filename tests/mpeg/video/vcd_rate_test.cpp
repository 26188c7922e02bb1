// VCD rate control over ten seconds of moving content: the stream holds its
// 1,150 kbit/s and the VBV model never runs dry.
#include <gtest/gtest.h>

#include <cstdio>

#include "encode_fixture.h"

namespace {

TEST(VcdRateControlStream, HoldsTheBitRateWithoutUnderflow) {
  const int frames = 250;  // 10 s at 25 frames/s
  const videotest::Encoded e = videotest::EncodeFrames(videotest::Options(kOutputTypeVCD, 352, 288), frames);
  ASSERT_TRUE(e.ok);
  ASSERT_EQ(e.pictures.size(), size_t(frames));
  const double bitsPerSecond = 8.0 * e.stream.size() / (frames / 25.0);
  std::printf("VCD: %.0f bit/s, %d underflows, %d overflows\n", bitsPerSecond, e.vbv.underflows,
              e.vbv.overflows);
  EXPECT_NEAR(bitsPerSecond, 1150000, 0.05 * 1150000);
  EXPECT_EQ(e.vbv.underflows, 0);
}

}  // namespace
