// The picture loop: coding order, picture types, temporal references, GOP and
// sequence headers, unit boundaries, time stamps, pulldown flags, and the
// frames left in the input ring at the end of a sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "base/aligned_alloc.h"
#include "encode_fixture.h"
#include "mpeg/mux/unit_queue.h"
#include "mpeg/video/video_encoder.h"
#include "platform/messages/engine_report.h"
#include "platform/messages/scripted_backend.h"
#include "stream_survey.h"

using videotest::EncodeFrames;
using videotest::Options;

namespace {

constexpr double kTicks = 27000000.0;

int PictureTypeFor(int codedIndex, int displayIndex, int frames) {
  (void)frames;
  // I pictures open GOPs at coded indices 0, 13, 28, 43 ...
  const int gopStart = std::max(0, 15 * ((codedIndex + 2) / 15) - 2);
  if (gopStart == codedIndex && displayIndex >= codedIndex) return tovik::kIPicture;
  return displayIndex >= codedIndex ? tovik::kPPicture : tovik::kBPicture;
}

TEST(PictureLoop, EveryFrameBecomesOnePictureInCodingOrder) {
  ScriptedMessageBackend messages;
  for (int frames : {1, 2, 3, 4, 5, 6, 14, 15, 16, 30, 31, 32, 33}) {
    SCOPED_TRACE(testing::Message() << frames << " frames");
    const size_t blocksBefore = tovik::AlignedBlockCount();
    const videotest::Encoded e = EncodeFrames(Options(kOutputTypeMPEG2, 64, 64), frames);
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(tovik::AlignedBlockCount(), blocksBefore) << "the encoder keeps blocks after closing";
    const std::vector<int> order = videotest::ExpectedCodingOrder(frames);
    const videotest::StreamSurvey survey = videotest::Survey(e.stream);
    ASSERT_EQ(e.pictures.size(), size_t(frames));
    ASSERT_EQ(survey.pictures.size(), size_t(frames));
    ASSERT_EQ(e.reconstruction.size(), size_t(frames));
    for (int c = 0; c < frames; ++c) {
      const int d = order[c];
      EXPECT_EQ(e.pictures[c].displayIndex, d) << c;
      EXPECT_EQ(e.pictures[c].type, PictureTypeFor(c, d, frames)) << c;
      EXPECT_EQ(survey.pictures[c].type, e.pictures[c].type) << c;
      const int gopStart = d < 13 ? 0 : 13 + 15 * ((d - 13) / 15);
      EXPECT_EQ(survey.pictures[c].temporalReference, d - gopStart) << c;
      EXPECT_DOUBLE_EQ(e.pictures[c].dts, c / 25.0 * kTicks) << c;
      EXPECT_DOUBLE_EQ(e.pictures[c].pts, (d + 1) / 25.0 * kTicks) << c;
    }
    // The stream ends with the sequence end code, exactly once.
    ASSERT_EQ(survey.sequenceEnds.size(), 1u);
    EXPECT_EQ(survey.sequenceEnds[0], e.stream.size() - 4);
    for (const Message& m : messages.Shown())
      if (m.kind != MessageKind::Information) ADD_FAILURE() << m.text;
  }
}

TEST(PictureLoop, GopsAndTheirHeaders) {
  const videotest::Encoded e = EncodeFrames(Options(kOutputTypeMPEG2, 64, 64), 31);
  ASSERT_TRUE(e.ok);
  const videotest::StreamSurvey survey = videotest::Survey(e.stream);
  // Temporal references of the first two GOPs in coding order.
  const int expected[] = {0, 3, 1, 2, 6, 4, 5, 9, 7, 8, 12, 10, 11,  // I0 P3 B1 B2 ...
                          2, 0, 1, 5, 3, 4, 8, 6, 7, 11, 9, 10, 14, 12, 13};
  for (int c = 0; c < 28; ++c) EXPECT_EQ(survey.pictures[c].temporalReference, expected[c]) << c;
  ASSERT_EQ(survey.gops.size(), 3u);
  EXPECT_TRUE(survey.gops[0].closed);
  EXPECT_EQ(survey.gops[1].pictures, 13);
  EXPECT_FALSE(survey.gops[1].closed);
  EXPECT_EQ(survey.gops[2].seconds, 1);
  EXPECT_EQ(survey.gops[2].pictures, 3);
  // Every GOP repeats the sequence header (with its two extensions) first.
  ASSERT_EQ(survey.sequenceHeaders.size(), 3u);
  for (int g = 0; g < 3; ++g) EXPECT_LT(survey.sequenceHeaders[g], survey.gops[g].offset);

  // Units: the first holds the headers and I0; a P or B unit only its picture;
  // the unit of I15 starts with the repeated sequence header.
  size_t at = 0;
  for (size_t c = 0; c < e.pictures.size(); ++c) {
    const std::vector<uint8_t> unit(e.stream.begin() + at, e.stream.begin() + at + e.pictures[c].bytes);
    const int leading = unit[3];
    const bool gopStart = c == 0 || c == 13 || c == 28;
    EXPECT_EQ(leading, gopStart ? 0xB3 : 0x00) << c;
    EXPECT_EQ(videotest::FindStartCodes(unit, 0x00).size(), 1u) << c;
    EXPECT_EQ(videotest::FindStartCodes(unit, 0xB8).size(), gopStart ? 1u : 0u) << c;
    at += e.pictures[c].bytes;
  }
}

TEST(PictureLoop, SvcdSlicesAndScanInformationPlaceholders) {
  const videotest::Encoded e = EncodeFrames(Options(kOutputTypeSVCD, 480, 576), 16);
  ASSERT_TRUE(e.ok);
  const videotest::StreamSurvey survey = videotest::Survey(e.stream);
  ASSERT_EQ(survey.pictures.size(), 16u);
  int iPictures = 0;
  for (const videotest::SurveyedPicture& p : survey.pictures) {
    EXPECT_EQ(p.slices, 36);
    EXPECT_EQ(p.firstSlice, 0x01);
    EXPECT_EQ(p.lastSlice, 0x24);
    if (p.type != tovik::kIPicture) {
      EXPECT_EQ(p.userData, 0);
      continue;
    }
    ++iPictures;
    ASSERT_EQ(p.userData, 1);
    // The scan-information block, its four fields filled in by the
    // multiplexer: disc addresses, or FF FF FF where there is no neighbour.
    ASSERT_EQ(p.userDataBytes.size(), 18u);
    EXPECT_EQ(std::vector<uint8_t>(p.userDataBytes.begin(), p.userDataBytes.begin() + 6),
              (std::vector<uint8_t>{0, 0, 1, 0xB2, 0x10, 0x0E}));
    for (int field = 0; field < 4; ++field) {
      const uint8_t* f = &p.userDataBytes[6 + 3 * field];
      const bool none = f[0] == 0xFF && f[1] == 0xFF && f[2] == 0xFF;
      EXPECT_TRUE(none || (f[0] < 0x60 && (f[1] & 0x80) && (f[2] & 0x80))) << "field " << field;
      EXPECT_EQ(none, (iPictures == 1 && field == 0) || (iPictures == 2 && field == 1)) << "field " << field;
    }
  }
  EXPECT_EQ(iPictures, 2);
}

TEST(PictureLoop, PulldownFlagsAndTimes) {
  videoharness::EncodeOptions o = Options(kOutputTypeMPEG2, 64, 64, 24000.0 / 1001);
  o.pulldown = true;
  const videotest::Encoded e = EncodeFrames(o, 8);
  ASSERT_TRUE(e.ok);
  const videotest::StreamSurvey survey = videotest::Survey(e.stream);
  const double t1 = 1001.0 / 30000, t2 = 0.05005;
  const double expectedPts[] = {t1, t1 + t2, 2 * t1 + t2, 2 * t1 + 2 * t2, 3 * t1 + 2 * t2};
  const int flags[4][3] = {{1, 1, 1}, {0, 0, 0}, {0, 1, 1}, {1, 0, 0}};
  for (size_t c = 0; c < e.pictures.size(); ++c) {
    const int d = e.pictures[c].displayIndex;
    if (d < 5) {
      EXPECT_NEAR(e.pictures[c].pts / kTicks, expectedPts[d], 1e-6) << d;
    }
    if (e.pictures[c].type == tovik::kBPicture) {
      EXPECT_DOUBLE_EQ(e.pictures[c].pts, e.pictures[c].dts);
    }
    EXPECT_EQ(survey.pictures[c].topFieldFirst, flags[d % 4][0]) << d;
    EXPECT_EQ(survey.pictures[c].repeatFirstField, flags[d % 4][1]) << d;
    EXPECT_EQ(survey.pictures[c].progressiveFrame, flags[d % 4][2]) << d;
  }
  // The sequence header announces 29.97 frames/s.
  EXPECT_EQ(e.stream[7] & 0x0F, 4);
}

TEST(PictureLoop, FailuresAreReported) {
  ScriptedMessageBackend messages;
  MPEGEncClearReport();
  {
    videoharness::StreamEncoder encoder(Options(kOutputTypeMPEG1, 32, 32));
    ASSERT_TRUE(encoder.Start());
    const std::vector<uint8_t> frame = videotest::MovingFrame(32, 32, 0);
    ASSERT_TRUE(encoder.PutFrame(frame));
    // Three more frames fill the ring; a fourth without coding does not fit.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(tovik::VideoPutFrame(frame.data(), frame.data(), frame.data()));
    EXPECT_FALSE(tovik::VideoPutFrame(frame.data(), frame.data(), frame.data()));
    // A writer that overflowed stops the encoder at the next picture.
    tovik::videoWriter.failed = 1;
    EXPECT_EQ(tovik::VideoEncodePicture(), 0);
    EXPECT_EQ(MPEGEncLastError(), "MPEGEnc: Unable to write to output file.");
    EXPECT_FALSE(tovik::VideoStarted());
  }
  tovik::videoWriter.open();
}

}  // namespace

namespace {

// A buffer too small for even the coarsest picture: every type says how
// many pictures underflowed it.
TEST(PictureLoop, BufferUnderflowsAreReportedForEveryType) {
  for (int type : {kOutputTypeMPEG1, kOutputTypeMPEG2, kOutputTypeSVCD, kOutputTypeDVD}) {
    SCOPED_TRACE(type);
    ScriptedMessageBackend messages;
    videoharness::EncodeOptions o = Options(type, 64, 64);
    o.bitRateKbit = 1;
    const videotest::Encoded e = EncodeFrames(o, 10, videotest::Content::Noise);
    ASSERT_TRUE(e.ok);
    EXPECT_GT(e.vbv.underflows, 0);
    EXPECT_LE(e.vbv.underflows, 10);
    // The multiplexer may warn about late pictures as well; the encoder's
    // own warning comes once.
    const std::vector<std::string> warnings = messages.Texts(MessageKind::Warning);
    const std::string vbvWarning = "Warning VBV delay underflows = " + std::to_string(e.vbv.underflows);
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), vbvWarning), 1);
    for (const std::string& w : warnings) {
      if (w != vbvWarning) {
        EXPECT_EQ(w.find("VBV"), std::string::npos) << w;
      }
    }
  }
}

}  // namespace
