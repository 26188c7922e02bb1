// The video bit rate a user asks of an AVI compressor is the rate the file
// carries, one pass and two, measured by ffprobe on a clip that is neither
// flat nor still: a noisy zooming Mandelbrot set, at a quarter of the AVI
// type's frame size and a quarter of the rates tried on street footage.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "e2e_support.h"
#include "test_support.h"

namespace fs = std::filesystem;
using e2e::Convert;
using e2e::Quote;

namespace {

double VideoKbitPerSecond(const fs::path& file, double seconds) {
  const auto sizes =
      testsupport::Run("ffprobe -v error -select_streams v -show_entries packet=size -of csv=p=0 " + Quote(file));
  std::istringstream lines(sizes.output);
  double bytes = 0;
  for (std::string line; std::getline(lines, line);) bytes += std::stod(line);
  return bytes * 8 / seconds / 1000;
}

}  // namespace

TEST(AviBitRates, EveryBitRateCompressorCarriesTheAskedRateOneAndTwoPasses) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  testsupport::TempDir dir;
  const double seconds = 8;
  const fs::path source = dir / "mandelbrot.y4m";
  testsupport::Run("ffmpeg -nostdin -v error -y -f lavfi -i \"mandelbrot=size=176x144:rate=25,noise=alls=8:allf=t\" "
                   "-t 8 -pix_fmt yuv420p " + Quote(source));
  ASSERT_TRUE(fs::exists(source));
  for (const std::string codec : {"xvid", "msmpeg4v2", "msmpeg4v3", "h264"})
    for (const int kbits : {100, 375})
      for (const std::string passes : {"", "--two-pass "}) {
        SCOPED_TRACE(codec + " " + std::to_string(kbits) + " kbit/s " + passes);
        const fs::path output = dir / "rate.avi";
        const auto result = Convert("-q -y -t avi --size 176x144 --audio none --codec " + codec + " " + passes +
                                    "--video-bitrate " + std::to_string(kbits) + " " + Quote(source) + " -o " +
                                    Quote(output) + " 2>&1");
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_NEAR(VideoKbitPerSecond(output, seconds), kbits, kbits * 0.05);
      }
}
