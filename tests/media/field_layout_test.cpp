// An interlaced member's two fields stay apart through the group: resized
// field by field for an interlaced output, its first field alone for a
// progressive output no taller than one field; and a member filmed on its
// side is turned upright before it is fitted.
#include <gtest/gtest.h>

#include <vector>

#include "base/field_order.h"
#include "base/frame_layout.h"
#include "fake_source.h"
#include "media/frame_rotate.h"
#include "media/video_group.h"

namespace {

constexpr uint8_t kTopField = 200, kBottomField = 50;

// Every row of the top field (picture rows 0, 2, ...) bright, of the bottom
// field dark, in the frame and in 4:2:0 planes (chroma rows alternate too).
class FieldSource : public FakeSource {
 public:
  FieldSource(int width, int height, int32_t fieldOrder) : FakeSource(width, height, 2) { nFieldOrder = fieldOrder; }
  bool GetFrame(uint32_t, _bufferPtr<char>& buffer, int32_t& stride) override {
    stride = tovik::FrameStride(nWidth);
    if (!buffer.EnsureSize(static_cast<int32_t>(tovik::FrameBytes(nWidth, nHeight)))) return false;
    for (int row = 0; row < nHeight; ++row) {  // stored bottom-up
      const int pictureRow = nHeight - 1 - row;
      for (int x = 0; x < nWidth; ++x)
        for (int c = 0; c < 4; ++c)
          buffer[(row * nWidth + x) * 4 + c] = static_cast<char>(c == 3 ? 0 : Value(pictureRow));
    }
    return true;
  }
  bool GetPlanes(uint32_t, tovik::PlanarPicture& picture) override {
    for (int c = 0; c < 3; ++c) {
      const int w = c ? nWidth / 2 : nWidth, h = c ? nHeight / 2 : nHeight;
      planes[c].resize(size_t(w) * h);
      for (int y = 0; y < h; ++y) std::fill_n(planes[c].begin() + size_t(y) * w, w, Value(y));
      picture.pPlane[c] = planes[c].data();
      picture.nPitch[c] = w;
    }
    return true;
  }
  static uint8_t Value(int pictureRow) { return pictureRow % 2 ? kBottomField : kTopField; }
  std::vector<uint8_t> planes[3];
};

struct LayoutCase {
  const char* what;
  int sourceWidth, sourceHeight;
  int32_t fieldOrder;
  bool interlacedOutput;
  int width, height;
  // What picture row r of the output holds: -1 the source's rows in their
  // parity, else the one value every row has.
  int expected;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.what; }

class FieldLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(FieldLayout, FieldsAreNeverMixed) {
  const LayoutCase& c = GetParam();
  TOrvoVideoGroupObject group;
  group.AddMember(new FieldSource(c.sourceWidth, c.sourceHeight, c.fieldOrder));
  group.nWidth = c.width;
  group.nHeight = c.height;
  group.bInterlacedOutput = c.interlacedOutput ? 1 : 0;
  EXPECT_EQ(group.nFieldOrder, c.fieldOrder);
  auto expectedAt = [&](int row) { return c.expected < 0 ? FieldSource::Value(row) : c.expected; };

  _bufferPtr<char> frame;
  int32_t stride = 0;
  ASSERT_TRUE(group.GetFrame(0, frame, stride));
  for (int row = 0; row < c.height; ++row) {
    const auto* pixel = reinterpret_cast<const uint8_t*>(frame.Data()) + (c.height - 1 - row) * stride + 8;
    ASSERT_EQ(pixel[1], expectedAt(row)) << "frame row " << row;
  }
  tovik::PlanarPicture planes;
  ASSERT_TRUE(group.GetPlanes(0, planes));
  for (int row = 0; row < c.height; ++row) ASSERT_EQ(planes.pPlane[0][row * planes.nPitch[0] + 3], expectedAt(row));
  for (int row = 0; row < c.height / 2; ++row)
    ASSERT_EQ(planes.pPlane[1][row * planes.nPitch[1] + 3], expectedAt(row)) << "chroma row " << row;
}

INSTANTIATE_TEST_SUITE_P(
    Group, FieldLayout,
    testing::Values(
        LayoutCase{"DV to SVCD: narrower, same height", 720, 576, tovik::kFieldOrderBottomFirst, true, 480, 576, -1},
        LayoutCase{"NTSC to PAL height, interlaced", 720, 480, tovik::kFieldOrderTopFirst, true, 720, 576, -1},
        LayoutCase{"1080i to DVD", 1920, 1080, tovik::kFieldOrderTopFirst, true, 720, 576, -1},
        LayoutCase{"top first to VCD: the top field", 720, 576, tovik::kFieldOrderTopFirst, false, 352, 288,
                   kTopField},
        LayoutCase{"bottom first to VCD: the bottom field", 720, 576, tovik::kFieldOrderBottomFirst, false, 352,
                   288, kBottomField}));

// A progressive member is resized as one picture, rows of both parities mixed.
TEST(FieldLayout, ProgressiveMemberIsResizedAsOnePicture) {
  TOrvoVideoGroupObject group;
  group.AddMember(new FieldSource(720, 576, tovik::kFieldOrderProgressive));
  group.nWidth = 352;
  group.nHeight = 288;
  _bufferPtr<char> frame;
  int32_t stride = 0;
  ASSERT_TRUE(group.GetFrame(0, frame, stride));
  const auto* pixel = reinterpret_cast<const uint8_t*>(frame.Data()) + 100 * stride + 8;
  EXPECT_NEAR(pixel[1], (kTopField + kBottomField) / 2, 2);
}

// Pixel (x, y) of a picture from the top, in a bottom-up frame.
uint32_t PixelAt(const _bufferPtr<char>& frame, int width, int height, int x, int y) {
  return reinterpret_cast<const uint32_t*>(frame.Data())[(height - 1 - y) * width + x];
}

TEST(FrameRotate, TurnsClockwise) {
  // 3 x 2, pixel value 10 * y + x (y from the top).
  _bufferPtr<char> source(3 * 2 * 4);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) reinterpret_cast<uint32_t*>(source.Data())[(1 - y) * 3 + x] = 10 * y + x;
  const struct {
    int turn, width, height;
    std::vector<uint32_t> rows;  // the turned picture, top row first
  } cases[] = {{90, 2, 3, {10, 0, 11, 1, 12, 2}}, {180, 3, 2, {12, 11, 10, 2, 1, 0}}, {270, 2, 3, {2, 12, 1, 11, 0, 10}}};
  for (const auto& c : cases) {
    int32_t w = 0, h = 0;
    tovik::RotatedSize(3, 2, c.turn, w, h);
    ASSERT_EQ(w, c.width);
    ASSERT_EQ(h, c.height);
    _bufferPtr<char> target;
    ASSERT_TRUE(tovik::RotateFrame(source.Data(), target, 3, 2, c.turn));
    std::vector<uint32_t> rows;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) rows.push_back(PixelAt(target, w, h, x, y));
    EXPECT_EQ(rows, c.rows) << c.turn;
  }
}

// A member turned a quarter is fitted as the portrait picture it shows: with
// its shape kept, bars left and right in a landscape frame.
TEST(FrameRotate, TurnedMemberIsFittedUpright) {
  TOrvoVideoGroupObject group;
  auto* member = new FakeSource(64, 36, 1);
  member->nRotation = 90;
  group.AddMember(member);
  group.nWidth = 64;
  group.nHeight = 48;
  group.bKeepShape = 1;
  group.dDisplayAspect = 4.0 / 3.0;
  _bufferPtr<char> frame;
  int32_t stride = 0;
  ASSERT_TRUE(group.GetFrame(0, frame, stride));
  // 9:16 in 4:3: 27 of 64 columns wide (even: 28 or 26), bars either side.
  int first = -1, last = -1;
  for (int x = 0; x < 64; ++x)
    if (PixelAt(frame, 64, 48, x, 24) != 0) {
      if (first < 0) first = x;
      last = x;
    }
  EXPECT_NEAR(last - first + 1, 27, 1);
  EXPECT_NEAR(first, 64 - last - 1, 1);
}

}  // namespace
