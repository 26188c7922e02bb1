// Where a picture goes when its shape is kept, and the group's black bars.
#include <gtest/gtest.h>

#include "fake_source.h"
#include "media/picture_area.h"
#include "media/video_group.h"

namespace {

using tovik::PictureArea;
using tovik::ShapeKeepingArea;

// Each case gives a source of w by h samples with its sample aspect, and a target frame of W by H
// shown at displayAspect; the expected area is the largest centred rectangle of the source's
// display shape. For 640 by 360 square pixels the shape is 16:9, so in a 720 by 576 frame at 4:3
// the height is 576 × (4/3) / (16/9) = 432, leaving 72 rows above and below.
TEST(PictureArea, KeepsTheDisplayProportionsBetweenBars) {
  const struct {
    const char* what;
    int w, h;
    double sampleAspect;
    int W, H;
    double displayAspect;
    PictureArea area;
  } cases[] = {
      {"4:3 square pixels fill a 4:3 DVD", 640, 480, 1.0, 720, 576, 4.0 / 3, {0, 0, 720, 576}},
      {"16:9 square pixels: bars above and below", 640, 360, 1.0, 720, 576, 4.0 / 3, {0, 72, 720, 432}},
      {"anamorphic 16:9 DVD into 4:3", 720, 576, 64.0 / 45, 720, 576, 4.0 / 3, {0, 72, 720, 432}},
      {"anamorphic 16:9 DVD into 16:9 fills it", 720, 576, 64.0 / 45, 720, 576, 16.0 / 9, {0, 0, 720, 576}},
      {"4:3 into 16:9: bars left and right", 720, 576, 16.0 / 15, 720, 576, 16.0 / 9, {90, 0, 540, 576}},
      {"4:3 into a VCD", 320, 240, 1.0, 352, 288, 4.0 / 3, {0, 0, 352, 288}},
      {"4:3 NTSC into SVCD", 720, 480, 8.0 / 9, 480, 480, 4.0 / 3, {0, 0, 480, 480}},
      {"portrait phone video", 360, 640, 1.0, 352, 288, 4.0 / 3, {102, 0, 148, 288}},
      {"square pixels of a PAL frame", 720, 576, 1.0, 720, 576, 4.0 / 3, {22, 0, 676, 576}},
      {"BT.601 PAL 4:3 fills a 4:3 DVD", 720, 576, 12.0 / 11, 720, 576, 4.0 / 3, {0, 0, 720, 576}},
      {"BT.601 NTSC 4:3 fills a 4:3 DVD", 720, 480, 10.0 / 11, 720, 480, 4.0 / 3, {0, 0, 720, 480}},
      {"4 % too wide is letterboxed", 720, 576, 16.0 / 15 * 1.04, 720, 576, 4.0 / 3, {0, 10, 720, 554}},
      {"the built-in clip fills any frame", 352, 288, 0.0, 720, 480, 16.0 / 9, {0, 0, 720, 480}},
  };
  // Each field is checked on its own, so a failure names both the field and the case.
  for (const auto& c : cases) {
    const PictureArea a = ShapeKeepingArea(c.w, c.h, c.sampleAspect, c.W, c.H, c.displayAspect);
    EXPECT_EQ(a.nLeft, c.area.nLeft) << c.what;
    EXPECT_EQ(a.nTop, c.area.nTop) << c.what;
    EXPECT_EQ(a.nWidth, c.area.nWidth) << c.what;
    EXPECT_EQ(a.nHeight, c.area.nHeight) << c.what;
  }
}

// A 16:9 member in a 4:3 group that keeps shapes: black rows above and below
// the picture, the picture itself in between; without it, stretched as before.
TEST(PictureArea, GroupPutsBlackBarsAroundAWideMember) {
  // With shapes kept, the 64 by 36 member's picture is 36 rows tall in the 48-row group, so (48 −
  // 36) / 2 = 6 black rows lie on each side. Without it, the member is stretched over every row
  // and no row is black.
  for (const bool keep : {true, false}) {
    TOrvoVideoGroupObject group;
    group.nWidth = 64;
    group.nHeight = 48;
    group.bKeepShape = keep ? 1 : 0;
    auto* wide = new FakeSource(64, 36, 2);
    group.AddMember(wide);
    _bufferPtr<char> frame;
    int32_t stride = 0;
    ASSERT_TRUE(group.GetFrame(1, frame, stride));
    // Four bytes per pixel: 64 × 4 = 256.
    ASSERT_EQ(stride, 256);
    auto rowIsBlack = [&](int row) {
      for (int i = 0; i < stride; ++i)
        if (frame[row * stride + i] != 0) return false;
      return true;
    };
    // Rows are stored bottom-up: 6 black rows at either end when shapes are kept.
    for (const int row : {0, 5, 42, 47}) EXPECT_EQ(rowIsBlack(row), keep) << row;
    for (const int row : {6, 24, 41}) EXPECT_FALSE(rowIsBlack(row)) << row;
  }
}

}  // namespace
