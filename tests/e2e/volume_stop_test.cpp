// Output cut short or cut up: volumes of a chosen size, a conversion stopped
// with Ctrl-C, and a disk that fills up. What is written is whole and plays.
#include <gtest/gtest.h>

#include <cstdlib>

#include "e2e_support.h"
#include "ps_walker.h"

namespace {

using e2e::Quote;

TEST(LongVolumes, FiveMegabyteVolumesEachPlayAndHoldEveryFrameBetweenThem) {
  E2E_REQUIRE_PEERS();
  testsupport::TempDir dir;
  const auto result = e2e::Convert("testsrc:65 -t vcd --volume 5 -y -q -o " + Quote(dir / "movie.mpg"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const e2e::OutputType& vcd = e2e::TypeNamed("vcd");
  int pictures = 0;
  for (const char* name : {"movie.mpg", "movie_02.mpg", "movie_03.mpg"}) {
    const auto volume = dir / name;
    ASSERT_TRUE(std::filesystem::exists(volume)) << name;
    EXPECT_LE(std::filesystem::file_size(volume), 5u << 20) << name;
    pictures += e2e::ExpectPlayableWithItsOwnLength(volume, vcd, 25.0);
    EXPECT_TRUE(e2e::FirstGopClosed(volume)) << name;
    e2e::ExpectDiscToolAccepts(volume, vcd);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "movie_04.mpg"));
  EXPECT_EQ(pictures, 65 * 25);
}

// Detailed DVD pictures fill the queues deeply: what they still hold when a
// volume is closed counts towards its size, so none passes its limit.
TEST(Volumes, DetailedDvdVolumesStayWithinTheirLimit) {
  E2E_REQUIRE_PEERS();
  testsupport::TempDir dir;
  const auto source = dir / "noisy.avi";
  const auto made = testsupport::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=720x576:r=25:d=4,noise=alls=40 "
                                     "-f lavfi -i sine=f=440:d=4 -c:v mjpeg -q:v 3 -c:a pcm_s16le " +
                                     Quote(source));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const auto result = e2e::Convert(Quote(source) + " -t dvd --volume 1 -y -q -o " + Quote(dir / "movie.mpg"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  int pictures = 0;
  for (const char* name : {"movie.mpg", "movie_02.mpg"}) {
    const auto volume = dir / name;
    ASSERT_TRUE(std::filesystem::exists(volume)) << name;
    EXPECT_LE(std::filesystem::file_size(volume), 1u << 20) << name;
    pictures += e2e::ExpectPlayableWithItsOwnLength(volume, e2e::TypeNamed("dvd"), 25.0);
  }
  for (int n = 3; std::filesystem::exists(dir / ("movie_0" + std::to_string(n) + ".mpg")); ++n) {
    const auto volume = dir / ("movie_0" + std::to_string(n) + ".mpg");
    EXPECT_LE(std::filesystem::file_size(volume), 1u << 20) << volume;
    pictures += e2e::ExpectPlayableWithItsOwnLength(volume, e2e::TypeNamed("dvd"), 25.0);
  }
  EXPECT_EQ(pictures, 100);
}

class Stop : public testing::TestWithParam<const char*> {};

// Interrupted once a good part of the file is written (the progress line
// counts 150 frames, six seconds): the file is finished like any other, with
// the frames the program reports.
TEST_P(Stop, CtrlCLeavesAFinishedFile) {
  E2E_REQUIRE_PEERS();
  const e2e::OutputType& type = e2e::TypeNamed(GetParam());
  testsupport::TempDir dir;
  const auto output = dir / "stopped.mpg";
  const auto result = testsupport::RunInterruptedAfterFrames(
      {(testsupport::BuildDir() / "src/cli/tovik-convert").string(), "testsrc:120", "-t", type.name, "-y", "-o",
       output.string()},
      150);
  ASSERT_EQ(result.exitCode, 130) << result.output;
  const auto at = result.output.find("Conversion stopped after ");
  ASSERT_NE(at, std::string::npos) << result.output;
  const int frames = std::atoi(result.output.c_str() + at + 25);
  EXPECT_GT(frames, 0);
  EXPECT_LT(frames, 120 * 25);

  e2e::ExpectPlayable(output, type, frames, frames / 25.0);
  e2e::ExpectDiscToolAccepts(output, type);
  if (type.name == "svcd") e2e::ExpectScanOffsetsFilled(output, 25.0, 15);
  EXPECT_FALSE(std::filesystem::exists(output.string() + "svcd"));
}

INSTANTIATE_TEST_SUITE_P(DiscTypes, Stop, testing::Values("vcd", "svcd", "dvd"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A file size limit stands for a full disk: the user is told, the program
// fails, and the file keeps whole packs that ffmpeg still reads.
TEST(FullDisk, ClearErrorAndWholePacks) {
  E2E_REQUIRE_PEERS();
  constexpr size_t kLimitBytes = 1000 * 1024;  // the shell counts 512-byte blocks
  testsupport::TempDir dir;
  const auto output = dir / "full.mpg";
  const auto result = testsupport::Run(
      "trap '' XFSZ; ulimit -f " + std::to_string(kLimitBytes / 512) + "; " +
      Quote(testsupport::BuildDir() / "src/cli/tovik-convert") + " testsrc:20 -t vcd -y -q -o " + Quote(output));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("ERROR: MPEGEnc: Unable to write to output file. (File too large)\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("ERROR: Video converting failed."), std::string::npos) << result.output;

  const auto bytes = testsupport::ReadFileBytes(output);
  ASSERT_GT(bytes.size(), 500000u);
  EXPECT_LE(bytes.size(), kLimitBytes);
  EXPECT_EQ(bytes.size() % 2324, 0u);
  const muxtest::Stream s = muxtest::walk(bytes);
  // no room was left for the end code
  EXPECT_EQ(s.problems, std::vector<std::string>{"no program end code"});
  // The last picture may be cut; everything before it decodes.
  EXPECT_EQ(testsupport::Run("ffmpeg -nostdin -v error -i " + Quote(output) + " -f null -").exitCode, 0);
  const auto probe = testsupport::Run("ffprobe -v fatal -count_frames -select_streams v -show_entries "
                                      "stream=nb_read_frames -of csv=p=0 " + Quote(output));
  EXPECT_GT(std::atoi(probe.output.c_str()), 100) << probe.output;
}

}  // namespace
