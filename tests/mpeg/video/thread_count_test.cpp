// The stream does not depend on how many threads share a picture's work.
#include <gtest/gtest.h>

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

TEST_F(ThreadCount, OneTwoAndThreeThreadsWriteTheSameBytes) {
  const struct {
    const char* what;
    int type, width, height;
    Content content;
  } cases[] = {
      {"VCD, moving", kOutputTypeVCD, 352, 288, Content::Moving},
      {"DVD, noise", kOutputTypeDVD, 720, 576, Content::Noise},
      {"MPEG-2, moving, rows not a multiple of the threads", kOutputTypeMPEG2, 176, 80, Content::Moving},
  };
  for (const auto& c : cases) {
    videoharness::EncodeOptions o = Options(c.type, c.width, c.height);
    o.keepReconstruction = false;
    tovik::SetVideoThreadCount(1);
    const videotest::Encoded one = EncodeFrames(o, 10, c.content);
    ASSERT_TRUE(one.ok) << c.what;
    for (const int threads : {2, 3}) {
      tovik::SetVideoThreadCount(threads);
      const videotest::Encoded many = EncodeFrames(o, 10, c.content);
      ASSERT_TRUE(many.ok) << c.what;
      EXPECT_TRUE(one.stream == many.stream) << c.what << ", " << threads << " threads";
    }
  }
}

}  // namespace
