// The built-in test clip: its pseudo-path, its properties, its white frames
// and its second marks in the sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "media/open_video_source.h"
#include "media/test_clip_object.h"
#include "sound_per_frame.h"

// The path is testsrc, optionally followed by seconds, a width-by-height size and a rate, each
// after a colon; left out, they default to 10 s, 352 by 288 and 25 frames/s. The rates 29.97 and
// 23.976 become 30000/1001 and 24000/1001, while 24 and 30 stay whole. A length of zero or below,
// a word, a size without x, 8 by 8, 99999 wide, the rate 50, a fifth field or any other name is
// refused.
TEST(TestClipPath, ParsesLengthSizeAndRate) {
  struct Case {
    const char* path;
    bool valid;
    double seconds;
    int width, height, numerator, denominator;
  };
  const Case cases[] = {
      {"testsrc", true, 10, 352, 288, 25, 1},
      {"testsrc:4", true, 4, 352, 288, 25, 1},
      {"testsrc:2.5:720x576", true, 2.5, 720, 576, 25, 1},
      {"testsrc:1:720x480:29.97", true, 1, 720, 480, 30000, 1001},
      {"testsrc:1:352x240:23.976", true, 1, 352, 240, 24000, 1001},
      {"testsrc:1:64x64:24", true, 1, 64, 64, 24, 1},
      {"testsrc:1:64x64:30", true, 1, 64, 64, 30, 1},
      {"testsrc:0", false, 0, 0, 0, 0, 0},
      {"testsrc:-3", false, 0, 0, 0, 0, 0},
      {"testsrc:ten", false, 0, 0, 0, 0, 0},
      {"testsrc:1:64", false, 0, 0, 0, 0, 0},
      {"testsrc:1:8x8", false, 0, 0, 0, 0, 0},
      {"testsrc:1:99999x64", false, 0, 0, 0, 0, 0},
      {"testsrc:1:64x64:50", false, 0, 0, 0, 0, 0},
      {"testsrc:1:64x64:25:extra", false, 0, 0, 0, 0, 0},
      {"testsrcx", false, 0, 0, 0, 0, 0},
      {"clip.mpg", false, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    tovik::TestClipParameters p;
    std::string error;
    ASSERT_EQ(tovik::ParseTestClipPath(c.path, p, error), c.valid) << c.path;
    if (!c.valid) {
      // Every refused path here must leave a message in error.
      EXPECT_FALSE(error.empty()) << c.path;
      continue;
    }
    EXPECT_EQ(p.dSeconds, c.seconds) << c.path;
    EXPECT_EQ(p.nWidth, c.width) << c.path;
    EXPECT_EQ(p.nHeight, c.height) << c.path;
    EXPECT_EQ(p.nRateNumerator, c.numerator) << c.path;
    EXPECT_EQ(p.nRateDenominator, c.denominator) << c.path;
  }
}

// Ten seconds at 25 frames/s gives 250 frames, numbered 0 to 249, so frame 250 is past the end.
TEST(TestClip, ReportsItsPropertiesAndName) {
  TOrvoVideoObject* source = OpenVideoSource("testsrc:10");
  ASSERT_NE(source, nullptr);
  ASSERT_TRUE(source->Prepare());
  EXPECT_EQ(source->nFrameCount, 250);
  EXPECT_EQ(source->nWidth, 352);
  EXPECT_EQ(source->nHeight, 288);
  EXPECT_EQ(source->dFrameRate, 25.0);
  EXPECT_EQ(source->nSampleRate, 44100);
  EXPECT_EQ(source->nChannels, 2);
  EXPECT_EQ(source->nBytesPerSample, 2);
  EXPECT_EQ(source->nDurationMs, 10000);
  EXPECT_STREQ(source->ReaderName(), "built-in test clip");
  EXPECT_STREQ(source->Path(), "testsrc:10");
  _bufferPtr<char> frame;
  int32_t stride = 0;
  EXPECT_TRUE(source->GetFrame(249, frame, stride));
  EXPECT_FALSE(source->GetFrame(250, frame, stride));
  delete source;
  // A size of 1 by 1 is refused, so opening yields no source at all.
  EXPECT_EQ(OpenVideoSource("testsrc:1:1x1"), nullptr);
}

// For each rate every frame is read and its pixels tested for white (255 in the first three bytes,
// 0 in the fourth), and the result must match IsWhiteFrame.
TEST(TestClip, EveryWholeSecondStartsWithOneWhiteFrame) {
  for (const char* path : {"testsrc:3:64x48:25", "testsrc:3:64x48:29.97", "testsrc:3:64x48:23.976"}) {
    TOrvoTestClipObject clip;
    ASSERT_TRUE(clip.Open(path) && clip.Prepare()) << path;
    std::vector<int64_t> white;
    _bufferPtr<char> frame;
    int32_t stride = 0;
    for (int64_t k = 0; k < clip.nFrameCount; ++k) {
      ASSERT_TRUE(clip.GetFrame(static_cast<uint32_t>(k), frame, stride));
      bool allWhite = true;
      for (int32_t i = 0; i < 64 * 48 * 4 && allWhite; ++i)
        allWhite = static_cast<uint8_t>(frame[i]) == (i % 4 == 3 ? 0 : 255);
      if (allWhite) white.push_back(k);
      EXPECT_EQ(allWhite, clip.IsWhiteFrame(k)) << path << " frame " << k;
    }
    // The frame that starts nearest to second s: round(s * F). At 29.97 that
    // is frame 30 for second 1 (starting 1 ms after it), not frame 29.
    const double rate = clip.dFrameRate;
    std::vector<int64_t> expected;
    // At 25 frames/s the marks are frames 0, 25 and 50, and s = 3 ends the loop because 75 is not
    // below the 75 frames.
    for (int s = 0; std::llround(s * rate) < clip.nFrameCount; ++s) expected.push_back(std::llround(s * rate));
    EXPECT_EQ(white, expected) << path;
    EXPECT_GE(white.size(), 3u);
  }
}

TEST(TestClip, FramesMoveAndCarryTheirNumber) {
  TOrvoTestClipObject clip;
  ASSERT_TRUE(clip.Open("testsrc:1:64x48") && clip.Prepare());
  _bufferPtr<char> a, b;
  int32_t stride = 0;
  ASSERT_TRUE(clip.GetFrame(1, a, stride));
  ASSERT_TRUE(clip.GetFrame(2, b, stride));
  // 64 pixels of 4 bytes make a 256-byte row, and every fourth byte is 0.
  EXPECT_EQ(stride, 256);
  EXPECT_NE(std::memcmp(a.Data(), b.Data(), 64 * 48 * 4), 0);
  for (int32_t i = 3; i < 64 * 48 * 4; i += 4) ASSERT_EQ(a[i], 0);
  // The number box sits in the top-left corner: the top row is the last in memory.
  const auto* topLeft = reinterpret_cast<const uint8_t*>(a.Data()) + 47 * stride;
  EXPECT_EQ(topLeft[0], 0);
}

// At 30000/1001 frames/s, 44100 × 1001 / 30000 = 1,471.47 samples fall in each frame, so blocks
// hold 1471 or 1472 sample frames of 4 bytes each, stereo 16-bit.
TEST(TestClip, SoundIsSampleExactWithATonePerSecond) {
  TOrvoTestClipObject clip;
  ASSERT_TRUE(clip.Open("testsrc:3:64x48:29.97") && clip.Prepare());
  std::vector<int16_t> sound;
  _bufferPtr<char> block;
  for (int64_t k = 0; k < clip.nFrameCount; ++k) {
    int32_t bytes = 0, samples = 0;
    ASSERT_TRUE(clip.GetAudio(static_cast<uint32_t>(k), block, bytes, samples));
    if (k < 64) {
      EXPECT_EQ(samples, testsupport::HandSamplesOfFrame(30000.0 / 1001, 44100, k)) << k;
    } else {
      EXPECT_TRUE(samples == 1471 || samples == 1472) << k;  // 1,471.47 a frame
    }
    EXPECT_EQ(bytes, samples * 4);
    const auto* s = reinterpret_cast<const int16_t*>(block.Data());
    sound.insert(sound.end(), s, s + samples * 2);
  }
  // 90 frames at 30000/1001: floor(90 * 44100 * 1001 / 30000 + 1/2) samples.
  EXPECT_EQ(sound.size() / 2, 132432u);
  // Only the left channel is inspected. Each second starts at phase 0, peaks above 15000 within
  // its first 2205 samples (50 ms) and is silent for the rest of the second; the check of n
  // against the sound's length keeps the last second inside what was read.
  for (int second = 0; second < 3; ++second) {
    const size_t start = static_cast<size_t>(second) * 44100;
    EXPECT_EQ(sound[2 * start], 0);  // sine starts at phase 0
    int peak = 0;
    for (size_t n = start; n < start + 2205; ++n) peak = std::max(peak, std::abs(int{sound[2 * n]}));
    EXPECT_GT(peak, 15000) << second;
    EXPECT_NE(sound[2 * (start + 11)], 0);  // on from the first millisecond
    for (size_t n = start + 2205; n < start + 44100 && n < sound.size() / 2; ++n)
      ASSERT_EQ(sound[2 * n], 0) << n;
  }
  int32_t bytes = 0, samples = 0;
  // Frame 90 is one past the last of the 90 frames, so no block is given.
  EXPECT_FALSE(clip.GetAudio(90, block, bytes, samples));
}
