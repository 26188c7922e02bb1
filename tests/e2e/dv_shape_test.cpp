// DV output is shown 4:3 whatever its 720 x 576 or 720 x 480 frame: a circle
// of the source stays round on the display, as for the MPEG types.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e_support.h"
#include "test_support.h"

namespace fs = std::filesystem;
using e2e::Convert;
using e2e::Quote;

namespace {

// Width over height of the bright shape of the first picture, as shown
// (the stored width times the file's pixel aspect).
double ShownProportions(const fs::path& file, const fs::path& scratch) {
  const std::string probed = testsupport::Run("ffprobe -v error -select_streams v -show_entries "
                                              "stream=width,height,sample_aspect_ratio -of csv=p=0 " +
                                              Quote(file))
                                 .output;
  int w = 0, h = 0, num = 0, den = 0;
  if (std::sscanf(probed.c_str(), "%d,%d,%d:%d", &w, &h, &num, &den) != 4 || den == 0) return -1;
  testsupport::Run("ffmpeg -nostdin -v error -y -i " + Quote(file) + " -frames:v 1 -f rawvideo -pix_fmt gray " +
                   Quote(scratch));
  const auto pixels = testsupport::ReadFileBytes(scratch);
  if (pixels.size() != size_t(w) * h) return -1;
  int left = w, right = -1, top = h, bottom = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (pixels[size_t(y) * w + x] > 128) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right < 0) return -1;
  return (right - left + 1) * double(num) / den / (bottom - top + 1);
}

TEST(DvShape, ACircleStaysRoundOnTheDisplay) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  testsupport::TempDir dir;
  const struct {
    std::string rate, size;
  } cases[] = {{"25", "720x576"}, {"30000/1001", "720x480"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // A white circle on a square-pixel 640 x 480 source.
    const fs::path source = dir / "circle.avi", output = dir / "dv.avi";
    const std::string inside = "'if(lt(hypot(X-320\\,Y-240)\\,200)\\,255\\,0)'";
    testsupport::Run("ffmpeg -nostdin -v error -y -f lavfi -i \"color=black:size=640x480:rate=" + c.rate +
                     ",format=rgb24,geq=r=" + inside + ":g=" + inside + ":b=" + inside + "\" -t 0.2 -c:v ffv1 " +
                     Quote(source));
    const auto result =
        Convert("-q -y -t avi --codec dv --audio none --size " + c.size + " " + Quote(source) + " -o " + Quote(output));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NEAR(ShownProportions(output, dir / "frame.gray"), 1.0, 0.01);
  }
}

}  // namespace
