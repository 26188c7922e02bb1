// Sound and picture stay together through a whole conversion: each white
// frame of the source and the onset of its tone come out of ffmpeg within
// 20 ms of each other, at the start of the file and a minute later.
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace {

using e2e::Quote;

constexpr double kTolerance = 0.020;

struct Case {
  const char* type;
  bool ntsc;  // 29.97 frames/s, else 25
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.type << (c.ntsc ? " 29.97" : " 25"); }

class LongSync : public testing::TestWithParam<Case> {};

TEST_P(LongSync, WhiteFramesMeetTheirTonesFromStartToEnd) {
  E2E_REQUIRE_PEERS();
  const Case c = GetParam();
  const std::string type = c.type;
  const double rate = c.ntsc ? 30000.0 / 1001.0 : 25.0;
  const std::string rateText = c.ntsc ? "29.97" : "25";
  // The disc types at their own sizes, the others small.
  std::string size = c.ntsc ? "352x240" : "352x288";
  std::string options = c.ntsc ? " --ntsc" : " --pal";
  if (type == "wmv") {
    // Windows Media sound is stamped from the exact count of samples before it.
    size = "320x240";
    options = " --rate " + rateText;
  } else if (type == "mpeg1" || type == "mpeg2") {
    size = "176x144";
    options = " --size 176x144 --rate " + rateText;
  } else if (type != "vcd") {
    size = c.ntsc ? "720x480" : "720x576";
  }
  testsupport::TempDir dir;
  const auto output = dir / "sync.mpg";
  const auto result =
      e2e::Convert("testsrc:60:" + size + ":" + rateText + " -t " + type + options + " -y -q -o " + Quote(output));
  ASSERT_EQ(result.exitCode, 0) << result.output;

  const e2e::SyncMarks marks = e2e::MeasureSync(output, rate);
  EXPECT_EQ(marks.whiteFrames.size(), 60u);
  EXPECT_EQ(marks.toneOnsets.size(), 60u);
  e2e::ExpectInSync(marks, kTolerance);
  if (type != "wmv") e2e::ExpectDecoderBuffersHold(output, e2e::TypeNamed(type));
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return std::string(info.param.type) + (info.param.ntsc ? "_29_97" : "_25");
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const char* type : {"mpeg1", "vcd", "mpeg2", "svcd", "dvd", "wmv"})
    for (bool ntsc : {false, true}) cases.push_back({type, ntsc});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(TypesAndRates, LongSync, testing::ValuesIn(AllCases()), CaseName);

// A 29.97 frames/s AVI with 48 kHz sound becomes a 25 frames/s VCD and SVCD:
// the group retimes the source's frames and keeps its sound as it is, so the
// output lasts as long as the source and each white frame keeps its beep; an
// NTSC DVD keeps the rate. Black pictures are small: the sound must still
// reach its buffer in time between them.
TEST(Sync, AviAt2997WithSoundAt48kHzIntoVcdSvcdAndDvd) {
  E2E_REQUIRE_PEERS();
  testsupport::TempDir dir;
  const auto source = dir / "marks.avi";
  // A white frame nearest each whole second, a 50 ms beep from each second on.
  const std::string beep = "if(lt(mod(t,1),0.05),0.5*sin(2*PI*1000*t),0)";
  const auto made = testsupport::Run(
      "ffmpeg -nostdin -v error -y -f lavfi -i \"color=c=black:s=160x120:r=30000/1001,"
      "drawbox=c=white:t=fill:enable='lt(abs(t-round(t)),0.01668)'\" -f lavfi -i \"aevalsrc='" +
      beep + "|" + beep + "':s=48000\" -t 12 -c:v mjpeg -q:v 3 -c:a pcm_s16le " + Quote(source));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  for (const char* type : {"vcd", "svcd", "dvd"}) {
    SCOPED_TRACE(type);
    const bool ntsc = std::string(type) == "dvd";
    const double rate = ntsc ? 30000.0 / 1001 : 25.0;
    const auto output = dir / (std::string(type) + ".mpg");
    const auto result =
        e2e::Convert(Quote(source) + " -t " + type + (ntsc ? " --ntsc" : " --pal") + " -y -q -o " + Quote(output));
    ASSERT_EQ(result.exitCode, 0) << result.output;

    const e2e::SyncMarks marks = e2e::MeasureSync(output, rate);
    EXPECT_EQ(marks.whiteFrames.size(), 12u);
    EXPECT_EQ(marks.toneOnsets.size(), 12u);
    e2e::ExpectInSync(marks, kTolerance);
    // The source's 12 seconds at the output's rate.
    e2e::ExpectPlayable(output, e2e::TypeNamed(type), ntsc ? 360 : 300, 12.0);
  }
}

// Clips cut from the middle of a file (a seek, reading on, then a jump to
// the second clip): marks at irregular times come out at their place in the
// clips, each with its own beep, so neither the pictures nor the sound come
// from another part of the file. A program stream goes through the
// media-stream reader, an AVI through our own.
TEST(Sync, ClipsFromTheMiddleOfAFileKeepTheirPicturesAndTheirSound) {
  E2E_REQUIRE_PEERS();
  struct Container {
    const char* name;
    const char* options;
  };
  const Container containers[] = {
      {"marks.vob", "-c:v mpeg2video -g 12 -bf 2 -q:v 3 -c:a mp2 -b:a 192k -f vob"},
      {"marks.avi", "-c:v mpeg4 -vtag XVID -g 12 -bf 2 -q:v 3 -c:a pcm_s16le"}};
  // Frames 110, 132, 205 and 260 are white; a 50 ms beep starts with each.
  const std::string white = "eq(n,110)+eq(n,132)+eq(n,205)+eq(n,260)";
  const std::string when = "between(t,4.4,4.45)+between(t,5.28,5.33)+between(t,8.2,8.25)+between(t,10.4,10.45)";
  const std::string beep = "if(" + when + ",0.5*sin(2*PI*1000*t),0)";
  testsupport::TempDir dir;
  for (const Container& container : containers) {
    SCOPED_TRACE(container.name);
    const auto source = dir / container.name;
    const auto made = testsupport::Run(
        "ffmpeg -nostdin -v error -y -f lavfi -i \"color=c=black:s=352x288:r=25,drawbox=c=white:t=fill:enable='" +
        white + "'\" -f lavfi -i \"aevalsrc='" + beep + "|" + beep + "':s=48000\" -t 12 " + container.options + " " +
        Quote(source));
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const auto output = dir / "clips.mpg";
    const auto result = e2e::Convert(Quote(source) +
                                     " --clip 00:00:04-00:00:06 --clip 00:00:08-00:00:11 -t vcd --pal -y -q -o " +
                                     Quote(output));
    ASSERT_EQ(result.exitCode, 0) << result.output;

    // Frames 100-149 and 200-274 of the source, one after the other.
    const e2e::SyncMarks marks = e2e::MeasureSync(output, 25.0);
    ASSERT_EQ(marks.whiteFrames.size(), 4u);
    const int expected[] = {10, 32, 55, 110};
    for (size_t i = 0; i < 4; ++i)
      EXPECT_NEAR((marks.whiteFrames[i] - marks.videoStart) * 25.0, expected[i], 0.01) << "white frame " << i;
    EXPECT_EQ(marks.toneOnsets.size(), 4u);
    e2e::ExpectInSync(marks, kTolerance);
    e2e::ExpectPlayable(output, e2e::TypeNamed("vcd"), 125, 125 / 25.0);
  }
}

// VOB files whose time stamps each start again at 0: joined with cat into one
// file (the restarts of a disc's cells), or picked one after the other as
// sources. Every picture of both comes out, the second part's after the
// first's, and each white frame meets its beep across the join.
TEST(Sync, VobsWithRestartingStampsKeepEveryPictureAndTheirSound) {
  E2E_REQUIRE_PEERS();
  testsupport::TempDir dir;
  // Part 1: a white frame and a beep at each whole second; part 2: at each
  // second and 12 frames (0.48 s), so its pictures cannot pass for part 1's.
  const struct {
    const char* name;
    int frameInSecond;
  } parts[] = {{"VTS_01_1.VOB", 0}, {"VTS_01_2.VOB", 12}};
  for (const auto& part : parts) {
    const std::string at = std::to_string(part.frameInSecond);
    const std::string beep = "if(between(mod(t,1)," + std::to_string(part.frameInSecond / 25.0) + "," +
                             std::to_string(part.frameInSecond / 25.0 + 0.05) + "),0.5*sin(2*PI*1000*t),0)";
    const auto made = testsupport::Run(
        "ffmpeg -nostdin -v error -y -f lavfi -i \"color=c=black:s=352x288:r=25,drawbox=c=white:t=fill:enable='eq(mod(n,25)," +
        at + ")'\" -f lavfi -i \"aevalsrc='" + beep + "|" + beep +
        "':s=48000\" -t 12 -c:v mpeg2video -g 12 -bf 2 -q:v 3 -c:a mp2 -b:a 192k -f vob " + Quote(dir / part.name));
    ASSERT_EQ(made.exitCode, 0) << made.output;
  }
  const auto joined = dir / "joined.vob";
  ASSERT_EQ(testsupport::Run("cat " + Quote(dir / parts[0].name) + " " + Quote(dir / parts[1].name) + " > " +
                             Quote(joined)).exitCode,
            0);
  const std::string asOneFile = Quote(joined);
  const std::string asTwoSources = Quote(dir / parts[0].name) + " " + Quote(dir / parts[1].name);
  for (const std::string& sources : {asOneFile, asTwoSources}) {
    SCOPED_TRACE(sources);
    const auto output = dir / "joined.mpg";
    const auto result = e2e::Convert(sources + " -t vcd --pal -y -q -o " + Quote(output));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    e2e::ExpectPlayable(output, e2e::TypeNamed("vcd"), 600, 24.0);
    const e2e::SyncMarks marks = e2e::MeasureSync(output, 25.0);
    ASSERT_EQ(marks.whiteFrames.size(), 24u);
    for (size_t i = 0; i < 24; ++i)
      EXPECT_NEAR((marks.whiteFrames[i] - marks.videoStart) * 25.0, i < 12 ? 25.0 * i : 25.0 * i + 12, 0.01)
          << "white frame " << i;
    EXPECT_EQ(marks.toneOnsets.size(), 24u);
    e2e::ExpectInSync(marks, kTolerance);
  }
}

}  // namespace
