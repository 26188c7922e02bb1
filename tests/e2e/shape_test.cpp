// The picture keeps its shape: a circle drawn on square pixels comes out
// round on the display the disc is made for, with black bars where the
// proportions of the source and of the display differ.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e_support.h"

namespace {

using e2e::Quote;

struct Case {
  const char* what;
  int sourceWidth, sourceHeight;
  const char* type;
  const char* aspect;  // --aspect, or "" for the default (16:9 for a wide source)
  int width, height;   // the output frame
  double displayAspect;
  bool barsAboveAndBelow;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

struct Extent {
  int first = -1, last = -1;
  int Size() const { return first < 0 ? 0 : last - first + 1; }
};

class Shape : public testing::TestWithParam<Case> {};

TEST_P(Shape, CircleStaysRoundAndBarsAppearOnlyWhereTheShapesDiffer) {
  E2E_REQUIRE_PEERS();
  const Case& c = GetParam();
  testsupport::TempDir dir;
  const auto source = dir / "circle.avi";
  const int radius = c.sourceHeight * 3 / 8;
  // Grey ground (so that black bars stand out), a white circle in the middle.
  const std::string picture = "color=c=gray:s=" + std::to_string(c.sourceWidth) + "x" +
                              std::to_string(c.sourceHeight) + ":r=25,geq=lum='if(lt(hypot(X-W/2,Y-H/2)," +
                              std::to_string(radius) + "),235,128)':cb=128:cr=128";
  const auto made = testsupport::Run("ffmpeg -nostdin -v error -y -f lavfi -i \"" + picture +
                                     "\" -f lavfi -i anullsrc=r=44100:cl=stereo -t 1 -c:v mjpeg -q:v 2 "
                                     "-c:a pcm_s16le " +
                                     Quote(source));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const auto output = dir / "out.mpg";
  const std::string aspect = *c.aspect ? std::string(" --aspect ") + c.aspect : "";
  const auto result = e2e::Convert(Quote(source) + " -t " + c.type + " --pal" + aspect + " -y -q -o " + Quote(output));
  ASSERT_EQ(result.exitCode, 0) << result.output;

  // The sequence header tells the player the display aspect.
  const auto probe = testsupport::Run("ffprobe -v error -select_streams v -show_entries stream=display_aspect_ratio "
                                      "-of default=nw=1 " +
                                      Quote(output));
  if (std::string(c.type) != "vcd") {
    EXPECT_NE(probe.output.find(c.displayAspect > 1.5 ? "16:9" : "4:3"), std::string::npos) << probe.output;
  }

  const auto grey = dir / "frame.grey";
  ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v error -y -i " + Quote(output) +
                             " -vf select='eq(n\\,10)' -frames:v 1 -pix_fmt gray -f rawvideo " + Quote(grey))
                .exitCode,
            0);
  const auto bytes = testsupport::ReadFileBytes(grey);
  ASSERT_EQ(bytes.size(), static_cast<size_t>(c.width * c.height));
  auto at = [&](int x, int y) { return bytes[static_cast<size_t>(y) * c.width + x]; };
  Extent pictureRows, circleRows, circleColumns;
  auto widen = [](Extent& e, int i) {
    if (e.first < 0) e.first = i;
    e.last = i;
  };
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) {
      if (at(x, y) > 60 && x == c.width / 2) widen(pictureRows, y);
      if (at(x, y) > 190) {
        widen(circleRows, y);
      }
    }
  for (int x = 0; x < c.width; ++x)
    for (int y = 0; y < c.height; ++y)
      if (at(x, y) > 190) widen(circleColumns, x);

  // Bars: about an eighth of the height above and below at 4:3 from 16:9.
  if (c.barsAboveAndBelow) {
    EXPECT_NEAR(pictureRows.Size(), c.height * 3 / 4, 4);
  } else {
    EXPECT_GE(pictureRows.Size(), c.height - 4);
  }
  // Round on the display: widths count at the display's pixel aspect.
  const double pixelAspect = c.displayAspect * c.height / c.width;
  const double roundness = circleColumns.Size() * pixelAspect / circleRows.Size();
  EXPECT_NEAR(roundness, 1.0, 0.02) << circleColumns.Size() << " x " << circleRows.Size();
}

INSTANTIATE_TEST_SUITE_P(
    SourcesAndDiscs, Shape,
    testing::Values(Case{"4:3 to DVD", 640, 480, "dvd", "", 720, 576, 4.0 / 3, false},
                    Case{"4:3 to VCD", 640, 480, "vcd", "", 352, 288, 4.0 / 3, false},
                    Case{"4:3 to SVCD", 640, 480, "svcd", "", 480, 576, 4.0 / 3, false},
                    Case{"16:9 to DVD at 4:3", 640, 360, "dvd", "4:3", 720, 576, 4.0 / 3, true},
                    Case{"16:9 to DVD by default", 640, 360, "dvd", "", 720, 576, 16.0 / 9, false},
                    Case{"2.37:1 to SVCD by default", 854, 360, "svcd", "", 480, 576, 16.0 / 9, true},
                    Case{"16:9 to DVD at 16:9", 640, 360, "dvd", "16:9", 720, 576, 16.0 / 9, false},
                    Case{"16:9 to SVCD at 16:9", 640, 360, "svcd", "16:9", 480, 576, 16.0 / 9, false}),
    [](const testing::TestParamInfo<Case>& info) { return "Case" + std::to_string(info.index); });

}  // namespace
