// VCD rate control over ten seconds of moving content: the stream holds its
// 1,150 kbit/s and the VBV model never runs dry; and its output stays exactly
// what it has always been.
#include <gtest/gtest.h>

#include <cstdint>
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

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3ull;
  return hash;
}

// Discs keep being made bit for bit the same: two GOPs and a short end of
// moving content, as the VCD scheme codes them since motion beyond the
// search window is looked for.
TEST(VcdRateControlStream, CodesTheSameStreamAsEver) {
  const videotest::Encoded e = videotest::EncodeFrames(videotest::Options(kOutputTypeVCD, 352, 288), 32);
  ASSERT_TRUE(e.ok);
  EXPECT_EQ(e.stream.size(), 203794u);
  EXPECT_EQ(Fnv1a(e.stream), 0xecaa5358ce242d8eull);
}

}  // namespace
