/*
 * Tests the frame bookkeeping of the encoder base class through a source whose only set field is
 * its frame count and an encoder subclass that adds nothing. Clips are added straight into the
 * encoder's clip list; GetTotalFrames and MapFrame then read that list, and MapFrame clamps to the
 * source only once SetSource has been called. The last test checks the base operations and how
 * SetSettings copies the settings or clears them.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/encoder.h"
#include "media/video_object.h"

namespace {

// Sets only nFrameCount, so the source's length is the one thing the mapping can clamp against.
class CountedSource : public TOrvoVideoObject {
 public:
  explicit CountedSource(int64_t frames) { nFrameCount = frames; }
};

// The base class is abstract in spirit only; a bare one maps frames.
class BareEncoder : public TOrvoVidEncObject {};

// The clip is zero-initialized, so only its start, end and selected flag carry values.
void AddClip(TOrvoVidEncObject& encoder, uint32_t start, uint32_t end) {
  _CLIP_INFO clip{};
  clip.nStartFrame = start;
  clip.nEndFrame = end;
  clip.bSelected = 1;
  encoder.clips.Add(clip);
}

}  // namespace

TEST(Encoder, TotalFramesAndMappingThroughTheClipList) {
  CountedSource source(1000);
  BareEncoder encoder;
  // A freshly built encoder's clip list grows 17 entries at a time.
  EXPECT_EQ(encoder.clips.GrowBy(), 17u);
  encoder.SetSource(&source);
  EXPECT_EQ(encoder.GetTotalFrames(), 0);  // empty list: the whole source
  AddClip(encoder, 10, 20);
  AddClip(encoder, 50, 55);
  EXPECT_EQ(encoder.GetTotalFrames(), 15);
  // Each clip covers start up to but not including end. So 10..20 gives output 0..9 as source
  // 10..19, and 50..55 gives output 10..14 as source 50..54. Output 15 and beyond lie past the 15
  // frames and map to 0.
  const struct {
    uint32_t output;
    int32_t source;
  } table[] = {{0, 10}, {9, 19}, {10, 50}, {14, 54}, {15, 0}, {1000000, 0}};
  for (const auto& row : table) EXPECT_EQ(encoder.MapFrame(row.output), row.source) << row.output;
}

TEST(Encoder, MappingIsClampedToTheSourceAndNeedsNoSource) {
  BareEncoder encoder;
  AddClip(encoder, 90, 120);
  EXPECT_EQ(encoder.GetTotalFrames(), 0);  // no source set
  // With no source there is no clamp, so output 15 is 90 + 15 = 105.
  EXPECT_EQ(encoder.MapFrame(15), 105);    // nothing to clamp against
  CountedSource source(100);
  encoder.SetSource(&source);
  EXPECT_EQ(encoder.GetTotalFrames(), 30);
  EXPECT_EQ(encoder.MapFrame(5), 95);
  // 90 + 15 = 105 lies past the 100-frame source, so it is clamped to the last frame, 99.
  EXPECT_EQ(encoder.MapFrame(15), 99);
}

// A clip whose end comes before its start adds no frames, so output frame 0 falls into the second
// clip.
TEST(Encoder, ReversedClipCoversNothing) {
  CountedSource source(100);
  BareEncoder encoder;
  encoder.SetSource(&source);
  AddClip(encoder, 20, 10);
  AddClip(encoder, 30, 35);
  EXPECT_EQ(encoder.GetTotalFrames(), 5);
  EXPECT_EQ(encoder.MapFrame(0), 30);
}

TEST(Encoder, BaseOperationsAndSettingsCopy) {
  BareEncoder encoder;
  EXPECT_EQ(encoder.bOwnThread, 1);
  EXPECT_EQ(encoder.bStopRequest, 0);
  // The base class's InitEnc, Encode and EndEnc all return false.
  EXPECT_FALSE(encoder.InitEnc());
  EXPECT_FALSE(encoder.Encode());
  EXPECT_FALSE(encoder.EndEnc());
  _VID_ENC_SETTINGS s{};
  s.nVideoBitrate = 1150;
  ASSERT_TRUE(SetOutputFile(s, "out.mpg"));
  EXPECT_TRUE(encoder.SetSettings(&s));
  EXPECT_EQ(encoder.settings.nVideoBitrate, 1150);
  EXPECT_STREQ(encoder.settings.szOutputFile, "out.mpg");
  // A null pointer is accepted and leaves the settings zeroed: bit rate 0 and an empty output
  // name.
  EXPECT_TRUE(encoder.SetSettings(nullptr));
  EXPECT_EQ(encoder.settings.nVideoBitrate, 0);
  EXPECT_EQ(encoder.settings.szOutputFile[0], '\0');
}
