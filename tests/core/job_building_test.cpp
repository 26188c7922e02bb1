/*
 * Tests how a job is put together from user input. Clip times in seconds become merged frame
 * ranges, each with a name. Sources open as one group that takes the job's size and rate. The
 * video standard follows a frame rate or the first source, and an output that would overwrite a
 * source is refused. Errors go to the scripted message backend, and the tests read them back from
 * it.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "clip_frames.h"
#include "core/job_building.h"
#include "core/output_types.h"
#include "core/presets.h"
#include "platform/messages/scripted_backend.h"
#include "test_support.h"

using tovik::BuildClipList;
using tovik::ClipRange;

// Rate index 3 is 25 frames/s and 4 is 29.97. Times become frames rounded down: 2..4 s at 29.97 is
// 59.94..119.88, giving 59..119. 1.2..2.52 s at 25 is 30..63. An end of -1 reaches the total of
// 250 frames, and 8.5 s gives 212. Overlapping clips merge into one range, and separate ones keep
// the order they were typed in.
TEST(JobBuilding, ClipTimesBecomeMergedFrameRanges) {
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
      {"fractions of a second", {{1.2, 2.52}}, 3, {{30, 63}}},
      {"an open end reaches the end", {{8.5, -1}}, 3, {{212, 250}}},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh list, so no clip from an earlier case is left in it.
    _Array<_CLIP_INFO> clips(17);
    ASSERT_TRUE(BuildClipList(c.clips, c.rateIndex, 250, clips)) << c.what;
    EXPECT_EQ(Frames(clips), c.frames) << c.what;
  }
  _Array<_CLIP_INFO> named(17);
  // Whole seconds are named as hh:mm:ss: 62 s is 00:01:02 and 3725 s is 01:02:05.
  ASSERT_TRUE(BuildClipList({{62, 3725}}, 3, 1000000, named));
  EXPECT_STREQ(named[0].szName, "00:01:02 - 01:02:05");
  EXPECT_EQ(named[0].bSelected, 1);
  // Fractions show two decimals, and an open end is named by where the sources end: 250 frames at
  // 25 frames/s is 00:00:10.
  ASSERT_TRUE(BuildClipList({{1.5, -1}}, 3, 250, named));
  EXPECT_STREQ(named[0].szName, "00:00:01.50 - 00:00:10");
}

// Each bad clip follows the good clip 0..1, so one bad clip refuses the whole list with exactly
// one error. The sources last 250 frames at 25 frames/s, which is the 10 s quoted in the messages.
TEST(JobBuilding, ClipErrors) {
  const struct {
    ClipRange clip;
    const char* message;
  } cases[] = {
      {{5, 4}, "Ending time of clip is earlier than beginning time of clip!"},
      {{0, 11}, "Ending time is larger than total video play time! (the sources last 00:00:10)"},
      {{12, -1}, "Beginning time is larger than total video play time! (the sources last 00:00:10)"},
      {{5, 5}, "The clip 00:00:05 - 00:00:05 covers no frame."},
  };
  for (const auto& c : cases) {
    ScriptedMessageBackend script;
    _Array<_CLIP_INFO> clips(17);
    EXPECT_FALSE(BuildClipList({{0, 1}, c.clip}, 3, 250, clips));
    EXPECT_EQ(script.Texts(MessageKind::Error), std::vector<std::string>{c.message});
  }
}

TEST(JobBuilding, SourceGroupTakesTheJobsSizeAndRate) {
  ScriptedMessageBackend script;
  _VID_ENC_SETTINGS s{};
  // Preset type 1 with the NTSC standard applied gives a 352 x 240 frame at 29.97 frames/s; the
  // group checked below takes this size and rate.
  ASSERT_TRUE(FillPresetForType(1, &s));
  tovik::ApplyVideoStandard(tovik::VideoStandard::NTSC, s);
  // "testsrc" names are test sources: the first lasts two seconds, and the second lasts one second
  // at 176 x 144.
  const auto group = tovik::OpenSourceGroup({"testsrc:2", "testsrc:1:176x144"}, s);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->Members.Count(), 2u);
  EXPECT_EQ(group->nFrameCount, 90);  // three seconds of 25 frames/s pictures at 29.97
  EXPECT_EQ(group->nWidth, 352);
  EXPECT_EQ(group->nHeight, 240);
  EXPECT_DOUBLE_EQ(group->dFrameRate, 30000.0 / 1001.0);

  // One member that can't be opened makes the whole group null, and one error names that member.
  EXPECT_EQ(tovik::OpenSourceGroup({"testsrc:1", "/nonexistent/file.xyz"}, s), nullptr);
  EXPECT_EQ(script.Texts(MessageKind::Error),
            std::vector<std::string>{"Can't open '/nonexistent/file.xyz', or unknown video format! (no such file)"});
}

// The cases place 29.87, 30 and 60000/1001 on the NTSC side, and 24, 25, 50, 15 and 12.5 on the
// PAL side.
TEST(JobBuilding, StandardFollowsTheSourcesFrameRate) {
  using tovik::VideoStandard;
  for (const auto& [rate, standard] : std::vector<std::pair<double, VideoStandard>>{
           {24000.0 / 1001, VideoStandard::NTSC}, {30000.0 / 1001, VideoStandard::NTSC}, {30.0, VideoStandard::NTSC},
           {60000.0 / 1001, VideoStandard::NTSC}, {29.87, VideoStandard::NTSC}, {25.0, VideoStandard::PAL},
           {24.0, VideoStandard::PAL}, {15.0, VideoStandard::PAL}, {50.0, VideoStandard::PAL},
           {12.5, VideoStandard::PAL}}) {
    EXPECT_EQ(tovik::StandardOfFrameRate(rate), standard) << rate;
  }
}

// The first source's standard sets the frame size and rate index for the VCD, MPEG2 and DVD
// presets. 23.976 stays film with pulldown only on DVD; on VCD it becomes 29.97 with no pulldown.
// A size the user set stays. FitGroupToSettings then brings the group to the size and rate that
// were chosen.
TEST(JobBuilding, StandardOfTheFirstSourceSetsSizeRateAndPulldown) {
  ScriptedMessageBackend script;
  const struct {
    int type;
    const char* source;
    bool keepSize;
    int width, height, rateIndex, pulldown;
  } cases[] = {
      {1, "testsrc:1:64x48:29.97", false, 352, 240, 4, 0},
      {1, "testsrc:1:64x48:25", false, 352, 288, 3, 0},
      {1, "testsrc:1:64x48:24", false, 352, 288, 3, 0},
      {4, "testsrc:1:64x48:23.976", false, 720, 480, 1, 1},  // film keeps its rate on DVD
      {1, "testsrc:1:64x48:23.976", false, 352, 240, 4, 0},
      {2, "testsrc:1:64x48:30", true, 64, 48, 4, 0},  // a size the user gave stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.source);
    _VID_ENC_SETTINGS s{};
    ASSERT_TRUE(FillPresetForType(c.type, &s));
    if (c.keepSize) s.nWidth = 64, s.nHeight = 48;
    auto group = tovik::OpenSourceGroup({c.source, "testsrc:1"}, s);
    ASSERT_NE(group, nullptr);
    // The second source is at the preset's rate, so the standard that results comes from the first
    // source alone.
    EXPECT_NE(tovik::ApplyStandardOfSource(*group, c.keepSize, s), tovik::VideoStandard::None);
    EXPECT_EQ(s.nWidth, c.width);
    EXPECT_EQ(s.nHeight, c.height);
    EXPECT_EQ(s.nFrameRateIndex, c.rateIndex);
    EXPECT_EQ(s.bPulldown32, c.pulldown);
    tovik::FitGroupToSettings(*group, s);
    EXPECT_EQ(group->nWidth, c.width);
    EXPECT_DOUBLE_EQ(group->dFrameRate, FrameRateOfIndex(c.rateIndex));
  }
  // Other output types keep their preset.
  _VID_ENC_SETTINGS avi{};
  ASSERT_TRUE(FillPresetForType(5, &avi));
  // Type 5 returns None and leaves rate index 3 in place, even though the source is at 29.97.
  auto group = tovik::OpenSourceGroup({"testsrc:1:64x48:29.97"}, avi);
  EXPECT_EQ(tovik::ApplyStandardOfSource(*group, false, avi), tovik::VideoStandard::None);
  EXPECT_EQ(avi.nFrameRateIndex, 3);
}

// A path that differs only by a "." part still names the source file, so it is refused. The
// "testsrc" entry is not a file and does not get in the way of the check.
TEST(JobBuilding, OutputMayNotOverwriteASource) {
  ScriptedMessageBackend script;
  testsupport::TempDir dir;
  const auto source = dir / "film.mpg";
  testsupport::WriteFileBytes(source, {1, 2, 3});
  const std::string sameFile = (dir.path() / "." / "film.mpg").string();
  EXPECT_FALSE(tovik::OutputIsNotASource({"testsrc", source.string()}, sameFile));
  EXPECT_EQ(script.Texts(MessageKind::Error),
            std::vector<std::string>{"The output file '" + sameFile + "' is one of the sources."});
  EXPECT_TRUE(tovik::OutputIsNotASource({"testsrc", source.string()}, (dir / "new.mpg").string()));
}
