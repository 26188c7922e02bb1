// The stream does not depend on how many threads share a picture's work.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "base/output_type_codes.h"
#include "encode_fixture.h"
#include "mpeg/video/row_workers.h"

namespace {

using videotest::Content;
using videotest::EncodeFrames;
using videotest::Options;

class ThreadCount : public ::testing::Test {
 protected:
  void TearDown() override { tovik::SetVideoThreadCount(saved_); }
  const int saved_ = tovik::VideoThreadCount();
};

// Every path that makes the coefficients again inside the slices is here: the
// starved SVCD drops residuals (intra macroblocks become forward copies),
// codes pictures again and copies whole references.
TEST_F(ThreadCount, OneTwoAndThreeThreadsWriteTheSameBytes) {
  const struct {
    const char* what;
    int type, width, height;
    Content content;
    int bitRateKbit = 0;
    int dctMethod = 0;
    int cpuVariant = 0;
    bool keepReconstruction = false;
    int fieldOrder = tovik::kFieldOrderProgressive;
  } cases[] = {
      {"VCD, moving", kOutputTypeVCD, 352, 288, Content::Moving},
      {"DVD, noise", kOutputTypeDVD, 720, 576, Content::Noise},
      {"MPEG-2, moving, rows not a multiple of the threads", kOutputTypeMPEG2, 176, 80, Content::Moving},
      {"SVCD, noise, starved", kOutputTypeSVCD, 480, 576, Content::Noise, 300},
      {"MPEG-1, moving, double-precision DCT, portable", kOutputTypeMPEG1, 352, 288, Content::Moving, 0, 2, 3},
      {"DVD, moving, with B reconstruction", kOutputTypeDVD, 720, 576, Content::Moving, 0, 0, 0, true},
      {"MPEG-2, a pan beyond the search window", kOutputTypeMPEG2, 176, 144, Content::Panning},
      {"DVD, interlaced, with B reconstruction", kOutputTypeDVD, 720, 576, Content::Interlaced, 0, 0, 0, true,
       tovik::kFieldOrderBottomFirst},
      {"SVCD, interlaced, starved, double-precision DCT", kOutputTypeSVCD, 480, 576, Content::Interlaced, 300, 2, 0,
       false, tovik::kFieldOrderTopFirst},
  };
  for (const auto& c : cases) {
    videoharness::EncodeOptions o = Options(c.type, c.width, c.height);
    o.bitRateKbit = c.bitRateKbit;
    o.dctMethod = c.dctMethod;
    o.cpuVariant = c.cpuVariant;
    o.keepReconstruction = c.keepReconstruction;
    o.fieldOrder = c.fieldOrder;
    tovik::SetVideoThreadCount(1);
    const videotest::Encoded one = EncodeFrames(o, 10, c.content);
    ASSERT_TRUE(one.ok) << c.what;
    for (const int threads : {2, 3}) {
      tovik::SetVideoThreadCount(threads);
      const videotest::Encoded many = EncodeFrames(o, 10, c.content);
      ASSERT_TRUE(many.ok) << c.what;
      EXPECT_TRUE(one.stream == many.stream) << c.what << ", " << threads << " threads";
      EXPECT_TRUE(one.reconstruction == many.reconstruction) << c.what << ", " << threads << " threads";
    }
  }
}

// Helpers started again (another thread count, or the next conversion after
// they were stopped) serve only the rows handed out after their start: each
// row is worked once, by the work of its own call, and every call returns.
TEST_F(ThreadCount, HelpersStartedAgainServeOnlyNewRows) {
  for (int round = 0; round < 300; ++round) {
    tovik::SetVideoThreadCount(1 + round % 3);
    if (round % 5 == 0) tovik::StopRowHelpers();
    std::vector<std::atomic<int>> done(7);
    tovik::ForEachRow(7, [&done](int row) { done[row].fetch_add(1); });
    for (int row = 0; row < 7; ++row) ASSERT_EQ(done[row].load(), 1) << "round " << round << ", row " << row;
  }
  tovik::StopRowHelpers();
}

}  // namespace
