#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/group_audio.h"
#include "mpeg/front/mpeg_presets.h"
#include "mpeg/front/pass_statistics.h"
#include "mpeg/video/two_pass_plan.h"
#include "platform/messages/engine_report.h"
#include "platform/messages/scripted_backend.h"
#include "scripted_source.h"
#include "test_support.h"
#include "vbv_simulator.h"

namespace {

using testsupport::CountVideoFrames;
using testsupport::TempDir;
using tovik::PassIdentity;
using tovik::PictureCost;

std::optional<std::vector<int16_t>> Quiet(uint32_t frame) {
  const int64_t pairs = tovik::GroupSampleAt(frame + 1, 25.0) - tovik::GroupSampleAt(frame, 25.0);
  return std::vector<int16_t>(pairs * 2, 0);
}

// Detail that moves, with a still and a busy part: the pictures differ in cost.
Bgr Scene(uint32_t f, int x, int y) {
  const int busy = x >= 88 ? int(f) * 3 : 0;
  const uint8_t v = uint8_t(128 + 90 * std::sin((x + busy) * 0.31) * std::cos((y + int(f)) * 0.23) + ((x * y) % 7));
  return {v, uint8_t(255 - v), uint8_t(v / 2 + 60)};
}

// VCD at its own size, whose constant rate and small buffer matter most; the
// others smaller, for speed.
void Configure(TOrvoMPEGEncObject& encoder, ScriptedSource& source, const std::filesystem::path& out, int passes) {
  _VID_ENC_SETTINGS s = encoder.settings;
  std::snprintf(s.szOutputFile, sizeof s.szOutputFile, "%s", out.c_str());
  s.bNoOverwritePrompt = 1;
  s.nWidth = source.nWidth;
  s.nHeight = source.nHeight;
  s.nFitMode = 3;
  s.nVbvBufferSize = s.nOutputType == 1 ? 20 : s.nVbvBufferSize;
  s.bSecondPass = passes == 2 ? 1 : 0;
  encoder.SetSettings(&s);
  encoder.SetSource(&source);
}

class TwoPasses : public testing::Test {
 protected:
  void SetUp() override {
    MPEGEncClearReport();
    tovik::SetPassRole(tovik::PassRole::Single);
  }
  ScriptedMessageBackend messages;
  TempDir dir;
};

template <typename Encoder>
void CheckTwoPasses(const TempDir& dir, const char* name, int width, int height) {
  SCOPED_TRACE(name);
  const int frames = 31;
  ScriptedSource source(width, height, frames, Scene, Quiet);
  const auto one = dir / (std::string(name) + "-1.mpg");
  const auto two = dir / (std::string(name) + "-2.mpg");
  Encoder first, second;
  Configure(first, source, one, 1);
  ASSERT_TRUE(first.Encode());
  Configure(second, source, two, 2);
  ASSERT_TRUE(second.Encode()) << MPEGEncLastError();

  EXPECT_EQ(CountVideoFrames(two), frames);
  // MPEG-1 headers give no rate: its buffer fills at the video rate.
  const double fill = second.TypeCode() == 0 ? second.settings.nVideoBitrate * 1000.0 : 0;
  const testsupport::VbvReport vbv = testsupport::SimulateVbv(two, fill);
  EXPECT_TRUE(vbv.found);
  EXPECT_EQ(vbv.underflows, 0);
  EXPECT_EQ(vbv.overflows, 0);
  // The plan made a different stream; the statistics and the scratch file are gone.
  EXPECT_NE(testsupport::ReadFileBytes(one), testsupport::ReadFileBytes(two));
  EXPECT_FALSE(std::filesystem::exists(tovik::PassStatisticsPath(two.string())));
  EXPECT_FALSE(std::filesystem::exists(two.string() + ".pass1"));
  EXPECT_EQ(tovik::CurrentPassRole(), tovik::PassRole::Single);
}

TEST_F(TwoPasses, EveryMpegTypeKeepsItsBufferAndCleansUp) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  CheckTwoPasses<TOrvoMPEG1EncObject>(dir, "mpeg1", 176, 144);
  CheckTwoPasses<TOrvoVCDEncObject>(dir, "vcd", 352, 288);
  CheckTwoPasses<TOrvoMPEG2EncObject>(dir, "mpeg2", 176, 144);
  CheckTwoPasses<TOrvoSVCDEncObject>(dir, "svcd", 176, 144);
  CheckTwoPasses<TOrvoDVDEncObject>(dir, "dvd", 176, 144);
}

TEST_F(TwoPasses, ASourceThatChangesBetweenThePassesIsRefusedBeforeWriting) {
  // The second pass reads other pictures than the first measured.
  int reads = 0;
  ScriptedSource source(352, 288, 10, [&reads](uint32_t f, int x, int y) {
    if (f == 0 && x == 0 && y == 0) ++reads;
    return reads > 1 ? Bgr{20, 20, 20} : Scene(f, x, y);
  }, Quiet);
  TOrvoVCDEncObject encoder;
  const auto out = dir / "changed.mpg";
  Configure(encoder, source, out, 2);
  EXPECT_FALSE(encoder.Encode());
  EXPECT_NE(MPEGEncLastError().find("belongs to another conversion"), std::string::npos) << MPEGEncLastError();
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_FALSE(std::filesystem::exists(out.string() + ".pass1"));
}

class PassStatistics : public TwoPasses {
 protected:
  const PassIdentity identity{1, 352, 288, 3, 40, 0x1234abcdULL};
  const std::vector<PictureCost> costs{{1, 120000, 400, 8}, {2, 40000, 60, 10.5}, {3, 9000, 60, 14}};
};

TEST_F(PassStatistics, WhatIsWrittenIsReadBack) {
  const auto path = dir / "a.pass";
  ASSERT_TRUE(tovik::WritePassStatistics(path.string(), identity, costs));
  PassIdentity found;
  std::vector<PictureCost> read;
  ASSERT_TRUE(tovik::ReadPassStatistics(path.string(), identity, found, read));
  EXPECT_EQ(found.nFirstFrameKey, identity.nFirstFrameKey);
  ASSERT_EQ(read.size(), costs.size());
  for (size_t i = 0; i < costs.size(); ++i) {
    EXPECT_EQ(read[i].type, costs[i].type);
    EXPECT_DOUBLE_EQ(read[i].bits, costs[i].bits);
    EXPECT_DOUBLE_EQ(read[i].headerBits, costs[i].headerBits);
    EXPECT_DOUBLE_EQ(read[i].quantiser, costs[i].quantiser);
  }
}

TEST_F(PassStatistics, MissingDamagedOrForeignFilesAreRefusedWithTheReason) {
  const auto path = dir / "b.pass";
  ASSERT_TRUE(tovik::WritePassStatistics(path.string(), identity, costs));
  std::string good;
  {
    std::ifstream in(path);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  const auto replaced = [&good](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    const char* what;
    std::string text;  // empty: no file
    const char* message;
    PassIdentity expected;
  };
  PassIdentity otherType = identity, otherSize = identity, otherLength = identity;
  otherType.nOutputType = 4;
  otherSize.nWidth = 720;
  otherLength.nFrames = 41;
  const std::vector<Case> cases = {
      {"missing", "", "is missing", identity},
      {"empty", " ", "is not a statistics file", identity},
      {"another program's", "#sp\n#frame 0 bits 2\n", "is not a statistics file", identity},
      {"cut short", good.substr(0, good.size() - 30), "is damaged", identity},
      {"no end", good.substr(0, good.rfind("end")), "is damaged", identity},
      {"a picture type 7", replaced("\n3 9000", "\n7 9000"), "is damaged", identity},
      {"a negative size", replaced("40000", "-40000"), "is damaged", identity},
      {"not a number", replaced("10.5", "nan"), "is damaged", identity},
      {"a huge count", replaced("pictures 3", "pictures 99999999999"), "is damaged", identity},
      {"another type", good, "belongs to another conversion", otherType},
      {"another size", good, "belongs to another conversion", otherSize},
      {"another length", good, "belongs to another conversion", otherLength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MPEGEncClearReport();
    std::filesystem::remove(path);
    if (!c.text.empty()) std::ofstream(path) << c.text;
    PassIdentity found;
    std::vector<PictureCost> read;
    EXPECT_FALSE(tovik::ReadPassStatistics(path.string(), c.expected, found, read));
    EXPECT_NE(MPEGEncLastError().find(c.message), std::string::npos) << MPEGEncLastError();
    EXPECT_NE(MPEGEncLastError().find(path.string()), std::string::npos);
  }
}

TEST(TwoPassPlan, TheCommonScaleSpendsTheTotal) {
  const std::vector<PictureCost> costs{{1, 200000, 500, 8}, {2, 60000, 80, 8}, {3, 20000, 80, 8}, {3, 25000, 80, 8}};
  double headers = 0, complexity[4] = {};
  for (const PictureCost& c : costs) {
    headers += c.headerBits;
    complexity[c.type] += (c.bits - c.headerBits) * c.quantiser;
  }
  for (const bool mpeg2 : {false, true})
    for (const double total : {150000.0, 305000.0, 600000.0}) {
      SCOPED_TRACE(testing::Message() << total << (mpeg2 ? " MPEG-2" : " MPEG-1"));
      const double scale = tovik::TwoPassCommonScale(costs, total, mpeg2);
      // P at the scale, B pictures 1.6 times coarser, MPEG-2's I pictures
      // 0.8 times finer, none finer than 2.
      const auto q = [scale](double factor) { return std::max(2.0, scale * factor); };
      const double i = mpeg2 ? 0.8 : 1.0;
      const double spent = headers + complexity[1] / q(i) + complexity[2] / q(1) + complexity[3] / q(1.6);
      EXPECT_NEAR(spent, total, total * 1e-6);
    }
}

}  // namespace
