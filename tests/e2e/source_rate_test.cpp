// AVI and Windows Media keep the source's frame rate (they have no PAL/NTSC
// rule): an NTSC or film source is not turned into 25 frames/s with repeated
// and dropped frames. ffprobe judges the rate, the spacing of the frames'
// stamps and the length.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "test_support.h"

namespace fs = std::filesystem;
using e2e::Convert;
using e2e::Quote;

namespace {

// Presentation times of the video frames, in seconds.
std::vector<double> FrameTimes(const fs::path& file) {
  std::istringstream lines(testsupport::Run("ffprobe -v error -select_streams v -show_entries frame=pts_time -of "
                                            "csv=p=0 " +
                                            Quote(file))
                               .output);
  std::vector<double> times;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) times.push_back(std::stod(line));
  return times;
}

TEST(SourceRates, AviAndWindowsMediaKeepTheSourcesRateEvenlySpaced) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  testsupport::TempDir dir;
  const double seconds = 2;
  const struct {
    std::string source;  // ffmpeg's rate of the source
    std::string kept;    // the output's, as ffprobe states it
    double rate;
  } cases[] = {
      {"24000/1001", "24000/1001", 24000.0 / 1001},
      {"25", "25/1", 25},
      {"30000/1001", "30000/1001", 30000.0 / 1001},
      {"30", "30/1", 30},
      // No rate of the list: every second frame, still evenly spaced.
      {"60000/1001", "30000/1001", 30000.0 / 1001},
  };
  const struct {
    std::string type, arguments;
    double spacingTolerance;  // Windows Media stamps are whole milliseconds
  } writers[] = {{"avi", "--codec xvid", 1e-6}, {"wmv", "", 0.0011}};
  for (const auto& c : cases) {
    const fs::path source = dir / "source.mp4";
    testsupport::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=" + c.source +
                     " -f lavfi -i sine=sample_rate=44100 -t 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
                     "-c:a aac " +
                     Quote(source));
    for (const auto& writer : writers) {
      SCOPED_TRACE(c.source + " -> " + writer.type);
      const fs::path output = dir / ("out." + writer.type);
      const auto result =
          Convert("-y -t " + writer.type + " " + writer.arguments + " " + Quote(source) + " -o " + Quote(output));
      ASSERT_EQ(result.exitCode, 0) << result.output;
      if (writer.type == "avi") {
        EXPECT_EQ(testsupport::Run("ffprobe -v error -select_streams v -show_entries stream=r_frame_rate -of csv=p=0 " +
                                   Quote(output))
                      .output,
                  c.kept + "\n");
      }
      const std::vector<double> times = FrameTimes(output);
      ASSERT_GE(times.size(), 2u);
      EXPECT_NEAR(static_cast<double>(times.size()), seconds * c.rate, 1.0);
      for (size_t i = 1; i < times.size(); ++i)
        EXPECT_NEAR(times[i] - times[0], static_cast<double>(i) / c.rate, writer.spacingTolerance) << "frame " << i;
    }
  }
}

// The low profiles' cap of 15 frames/s: pictures 1/15 s apart, whatever the
// source's rate (taking the first picture inside each slot gave 80/80/40 ms
// steps from 25 frames/s).
TEST(SourceRates, TheLowProfilesCapIsEvenlySpaced) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  testsupport::TempDir dir;
  for (const std::string rate : {"25", "30000/1001", "24000/1001"}) {
    SCOPED_TRACE(rate);
    const fs::path source = dir / "source.mp4", output = dir / "out.wmv";
    testsupport::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=" + rate +
                     " -t 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p " + Quote(source));
    const auto result = Convert("-y -q -t wmv --profile 0 " + Quote(source) + " -o " + Quote(output));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<double> times = FrameTimes(output);
    EXPECT_NEAR(static_cast<double>(times.size()), 30, 1);
    for (size_t i = 1; i < times.size(); ++i)
      EXPECT_NEAR(times[i] - times[i - 1], 1.0 / 15, 0.0011) << "frame " << i;
  }
}

// Profile 0 carries video and sound within a 56k modem's rate, and the
// summary counts the frames the file holds, not those of the source's grid.
TEST(SourceRates, TheDialUpProfileFitsItsModemAndCountsWhatItWrote) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  testsupport::TempDir dir;
  const fs::path source = dir / "source.mp4", output = dir / "out.wmv";
  testsupport::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 8 -c:v libx264 "
                   "-preset ultrafast -pix_fmt yuv420p " + Quote(source));
  const auto result = Convert("-y -t wmv --profile 0 " + Quote(source) + " -o " + Quote(output));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(FrameTimes(output).size(), 120u);
  EXPECT_NE(result.output.find("Wrote 120 frames"), std::string::npos) << result.output;
  std::istringstream sizes(
      testsupport::Run("ffprobe -v error -show_entries packet=size -of csv=p=0 " + Quote(output)).output);
  double bytes = 0;
  for (std::string line; std::getline(sizes, line);)
    if (!line.empty()) bytes += std::stod(line);
  EXPECT_LE(bytes * 8 / 8 / 1000, 56.0);
}

}  // namespace
