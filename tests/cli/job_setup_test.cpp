#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cli/job_setup.h"
#include "platform/messages/scripted_backend.h"
#include "test_support.h"

using tovik::cli::Answer;
using tovik::cli::BuildClipList;
using tovik::cli::BuildSettings;
using tovik::cli::ClipRange;
using tovik::cli::Options;
using tovik::cli::VideoStandard;

namespace {

Options ConvertOptions(int type) {
  Options options;
  options.outputType = type;
  options.sources = {"testsrc"};
  options.output = "out.mpg";
  return options;
}

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

Ranges Frames(const _Array<_CLIP_INFO>& clips) {
  Ranges ranges;
  for (const _CLIP_INFO& clip : clips) ranges.emplace_back(clip.nStartFrame, clip.nEndFrame);
  return ranges;
}

}  // namespace

TEST(JobSetup, PalAndNtscFollowTheWizardsRules) {
  const struct {
    int type;
    VideoStandard standard;
    int width, height, rateIndex;
  } cases[] = {
      {1, VideoStandard::NTSC, 352, 240, 4}, {1, VideoStandard::PAL, 352, 288, 3},
      {3, VideoStandard::NTSC, 720, 480, 4}, {3, VideoStandard::PAL, 720, 576, 3},
      {4, VideoStandard::NTSC, 720, 480, 4}, {2, VideoStandard::NTSC, 720, 480, 4},
      {0, VideoStandard::NTSC, 352, 240, 4}, {5, VideoStandard::NTSC, 352, 240, 4},
      {7, VideoStandard::PAL, 352, 288, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Options options = ConvertOptions(c.type);
    options.standard = c.standard;
    _VID_ENC_SETTINGS s{};
    ASSERT_TRUE(BuildSettings(options, s));
    EXPECT_EQ(s.nOutputType, c.type);
    EXPECT_EQ(s.nWidth, c.width);
    EXPECT_EQ(s.nHeight, c.height);
    EXPECT_EQ(s.nFrameRateIndex, c.rateIndex);
  }
}

TEST(JobSetup, OptionsOverThePreset) {
  Options options = ConvertOptions(3);
  options.standard = VideoStandard::NTSC;
  options.width = 480;  // an explicit size wins over the standard's
  options.crop = std::array<double, 4>{0.1, 0.2, 0.9, 0.8};
  options.answer = Answer::Yes;
  options.volumeMode = 5;
  options.volumeSizeMB = 100;
  options.flatMatrix = true;
  options.pulldown = true;
  options.muxMarginPercent = 2.5;
  _VID_ENC_SETTINGS s{};
  ASSERT_TRUE(BuildSettings(options, s));
  EXPECT_EQ(s.nWidth, 480);
  EXPECT_EQ(s.nHeight, 480);
  EXPECT_EQ(s.nFrameRateIndex, 4);
  EXPECT_EQ(s.nFitMode, 4);
  EXPECT_EQ(s.dCropLeft, 0.1);
  EXPECT_EQ(s.dCropTop, 0.2);
  EXPECT_EQ(s.dCropRight, 0.9);
  EXPECT_EQ(s.dCropBottom, 0.8);
  EXPECT_EQ(s.bNoOverwritePrompt, 1);
  EXPECT_EQ(s.nVolumeMode, 5);
  EXPECT_EQ(s.nVolumeSizeMB, 100);
  EXPECT_EQ(s.nNonIntraMatrixSet, 1);
  EXPECT_EQ(s.bPulldown32, 1);
  EXPECT_EQ(s.dMuxMarginPercent, 2.5);
  EXPECT_EQ(s.nVideoBitrate, 2300);  // untouched preset value
  EXPECT_STREQ(s.szOutputFile, "out.mpg");
}

TEST(JobSetup, RefusesSizesAndNamesThatCannotBeUsed) {
  ScriptedMessageBackend script;
  Options odd = ConvertOptions(1);
  odd.width = 350;
  _VID_ENC_SETTINGS s{};
  EXPECT_FALSE(BuildSettings(odd, s));
  Options aviOdd = ConvertOptions(5);
  aviOdd.width = 350;  // only MPEG needs multiples of 16
  EXPECT_TRUE(BuildSettings(aviOdd, s));
  Options longName = ConvertOptions(1);
  longName.output = "/tmp/" + std::string(260, 'n') + ".mpg";
  EXPECT_FALSE(BuildSettings(longName, s));
  const auto errors = script.Texts(MessageKind::Error);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("multiples of 16"), std::string::npos);
  EXPECT_NE(errors[1].find("too long"), std::string::npos);
}

TEST(JobSetup, ClipTimesBecomeMergedFrameRanges) {
  const struct {
    const char* what;
    std::vector<ClipRange> clips;
    int rateIndex;
    Ranges frames;
  } cases[] = {
      {"two to four seconds at 25", {{2, 4}}, 3, {{50, 100}}},
      {"nested clips join", {{2, 8}, {3, 5}}, 3, {{50, 200}}},
      {"nested clips join, other order", {{3, 5}, {2, 8}}, 3, {{50, 200}}},
      {"apart: typed order kept", {{6, 8}, {1, 2}}, 3, {{150, 200}, {25, 50}}},
      {"29.97 rounds down", {{2, 4}}, 4, {{59, 119}}},
      {"the very end is allowed", {{0, 10}}, 3, {{0, 250}}},
  };
  for (const auto& c : cases) {
    _Array<_CLIP_INFO> clips(17);
    ASSERT_TRUE(BuildClipList(c.clips, c.rateIndex, 250, clips)) << c.what;
    EXPECT_EQ(Frames(clips), c.frames) << c.what;
  }
  _Array<_CLIP_INFO> named(17);
  ASSERT_TRUE(BuildClipList({{62, 3725}}, 3, 1000000, named));
  EXPECT_STREQ(named[0].szName, "00:01:02 - 01:02:05");
  EXPECT_EQ(named[0].bSelected, 1);
}

TEST(JobSetup, ClipErrors) {
  const struct {
    ClipRange clip;
    const char* message;
  } cases[] = {
      {{5, 4}, "Ending time of clip is earlier than beginning time of clip!"},
      {{0, 11}, "Ending time is larger than total video play time!"},
      {{5, 5}, "The clip 00:00:05 - 00:00:05 covers no frame."},
  };
  for (const auto& c : cases) {
    ScriptedMessageBackend script;
    _Array<_CLIP_INFO> clips(17);
    EXPECT_FALSE(BuildClipList({{0, 1}, c.clip}, 3, 250, clips));
    EXPECT_EQ(script.Texts(MessageKind::Error), std::vector<std::string>{c.message});
  }
}

TEST(JobSetup, SourceGroupTakesTheJobsSizeAndRate) {
  ScriptedMessageBackend script;
  Options options = ConvertOptions(1);
  options.standard = VideoStandard::NTSC;
  _VID_ENC_SETTINGS s{};
  ASSERT_TRUE(BuildSettings(options, s));
  const auto group = tovik::cli::OpenSourceGroup({"testsrc:2", "testsrc:1:176x144"}, s);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Members.Count(), 2u);
  EXPECT_EQ(group->nFrameCount, 75);
  EXPECT_EQ(group->nWidth, 352);
  EXPECT_EQ(group->nHeight, 240);
  EXPECT_DOUBLE_EQ(group->dFrameRate, 30000.0 / 1001.0);

  EXPECT_EQ(tovik::cli::OpenSourceGroup({"testsrc:1", "/nonexistent/file.xyz"}, s), nullptr);
  EXPECT_EQ(script.Texts(MessageKind::Error),
            std::vector<std::string>{"Can't open '/nonexistent/file.xyz', or unknown video format!"});
}

TEST(JobSetup, OutputMayNotOverwriteASource) {
  ScriptedMessageBackend script;
  testsupport::TempDir dir;
  const auto source = dir / "film.mpg";
  testsupport::WriteFileBytes(source, {1, 2, 3});
  const std::string sameFile = (dir.path() / "." / "film.mpg").string();
  EXPECT_FALSE(tovik::cli::OutputIsNotASource({"testsrc", source.string()}, sameFile));
  EXPECT_EQ(script.Texts(MessageKind::Error),
            std::vector<std::string>{"The output file '" + sameFile + "' is one of the sources."});
  EXPECT_TRUE(tovik::cli::OutputIsNotASource({"testsrc", source.string()}, (dir / "new.mpg").string()));
}
