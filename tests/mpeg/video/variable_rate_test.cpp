// Rate control of MPEG-1, MPEG-2, SVCD and DVD: content that fits keeps
// quantiser 8 everywhere; noise, which fits at no quantiser 8 could give,
// comes out within the decoder buffer and the type's peak rate, as an
// independent simulation of the buffer reads them from the stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "encode_fixture.h"
#include "test_support.h"
#include "vbv_simulator.h"

namespace {

struct TypeCase {
  const char* name;
  int type, width, height;
  double maxBitRate;  // bit/s, the type's preset
};

void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

// MPEG-1 headers carry the variable-rate marker: its buffer is read at the
// type's maximum rate instead.
testsupport::VbvReport Simulate(const videotest::Encoded& e, const TypeCase& c) {
  testsupport::TempDir dir;
  const auto stream = dir / "video.mpv";
  testsupport::WriteFileBytes(stream, e.stream);
  return testsupport::SimulateVbv(stream, c.type == kOutputTypeMPEG1 ? c.maxBitRate : 0);
}

const TypeCase kTypes[] = {{"Mpeg1", kOutputTypeMPEG1, 352, 288, 2600000},
                           {"Mpeg2", kOutputTypeMPEG2, 720, 576, 7000000},
                           {"Svcd", kOutputTypeSVCD, 480, 576, 2376000},
                           {"Dvd", kOutputTypeDVD, 720, 576, 9800000}};

class VariableRate : public testing::TestWithParam<TypeCase> {};

// The moving frames' fine detail at 480 x 576 is more than SVCD's rate
// carries at quantiser 8; at half the width it fits.
TEST_P(VariableRate, MovingContentThatFitsKeepsQuantiserEight) {
  TypeCase c = GetParam();
  if (c.type == kOutputTypeSVCD) c.width = 240;
  const videotest::Encoded e = videotest::EncodeFrames(videotest::Options(c.type, c.width, c.height), 31);
  ASSERT_TRUE(e.ok);
  for (const videoharness::CodedPicture& picture : e.pictures) {
    EXPECT_EQ(picture.finestQuantiser, 8) << "display frame " << picture.displayIndex;
    EXPECT_EQ(picture.coarsestQuantiser, 8) << "display frame " << picture.displayIndex;
  }
  EXPECT_EQ(e.vbv.underflows, 0);
}

TEST_P(VariableRate, NoiseFitsTheBufferAndThePeakRate) {
  const TypeCase& c = GetParam();
  const int frames = 50;  // two seconds
  const videotest::Encoded e =
      videotest::EncodeFrames(videotest::Options(c.type, c.width, c.height), frames, videotest::Content::Noise);
  ASSERT_TRUE(e.ok);
  ASSERT_EQ(e.pictures.size(), size_t(frames));
  const testsupport::VbvReport report = Simulate(e, c);
  ASSERT_TRUE(report.found);
  EXPECT_EQ(report.pictures, frames);
  EXPECT_EQ(report.underflows, 0);
  EXPECT_LE(report.peakBitsPerSecond, c.maxBitRate);
  EXPECT_EQ(e.vbv.underflows, 0);
  const int coarsest = std::max_element(e.pictures.begin(), e.pictures.end(), [](const auto& a, const auto& b) {
                         return a.coarsestQuantiser < b.coarsestQuantiser;
                       })->coarsestQuantiser;
  EXPECT_GT(coarsest, 8);
  std::printf("%s noise: peak %.0f kbit/s, largest picture %.0f kbit, coarsest quantiser %d\n", c.name,
              report.peakBitsPerSecond / 1000, report.largestPictureBits / 1000, coarsest);
}

INSTANTIATE_TEST_SUITE_P(Types, VariableRate, testing::ValuesIn(kTypes),
                         [](const testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

// Still pictures cost next to nothing, so the buffer stays full for two
// seconds; noise after them may spend no more than a real buffer holds.
// A model that lets its fullness grow past the buffer plans the first noisy
// pictures with bits the player never has.
class VariableRateAfterStill : public testing::TestWithParam<TypeCase> {};

TEST_P(VariableRateAfterStill, NoiseAfterStillPicturesFitsTheBufferAndThePeakRate) {
  const TypeCase& c = GetParam();
  const int frames = 100;  // 50 still, then 50 noise
  const videotest::Encoded e = videotest::EncodeFrames(videotest::Options(c.type, c.width, c.height), frames,
                                                       videotest::Content::StillThenNoise);
  ASSERT_TRUE(e.ok);
  const testsupport::VbvReport report = Simulate(e, c);
  ASSERT_TRUE(report.found);
  EXPECT_EQ(report.pictures, frames);
  EXPECT_EQ(report.underflows, 0);
  EXPECT_LE(report.peakBitsPerSecond, c.maxBitRate);
  EXPECT_EQ(e.vbv.underflows, 0);
  std::printf("%s still then noise: peak %.0f kbit/s, largest picture %.0f kbit, %d underflows\n", c.name,
              report.peakBitsPerSecond / 1000, report.largestPictureBits / 1000, report.underflows);
}

INSTANTIATE_TEST_SUITE_P(Types, VariableRateAfterStill, testing::Values(kTypes[1], kTypes[2], kTypes[3]),
                         [](const testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

// Far too little rate for noise at any quantiser: nearly every macroblock of
// the P and B pictures gives up its residual (a copy of the reference where
// it would have been intra), I pictures keep little more than their DC
// levels, and the buffer still never runs dry.
TEST(VariableRateStarved, PicturesGiveUpTheirDetailRatherThanUnderflow) {
  videoharness::EncodeOptions o = videotest::Options(kOutputTypeSVCD, 480, 576);
  o.bitRateKbit = 600;
  const int frames = 30;
  const videotest::Encoded e = videotest::EncodeFrames(o, frames, videotest::Content::Noise);
  ASSERT_TRUE(e.ok);
  EXPECT_EQ(e.vbv.underflows, 0);
  const int macroblocks = 480 / 16 * 576 / 16;
  for (const videoharness::CodedPicture& picture : e.pictures) {
    if (picture.type == tovik::kIPicture) continue;
    EXPECT_LT(picture.codedMacroblocks, macroblocks / 10) << picture.displayIndex;
  }
}

}  // namespace
