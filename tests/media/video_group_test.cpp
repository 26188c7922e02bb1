// The source group: mapping group frames onto members, fitting frames to the
// group's size, and its sound: always 16-bit stereo 44.1 kHz, exactly n(j)
// sample frames per group frame, each member's sound at its own speed.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "fake_source.h"
#include "media/frame_resize.h"
#include "media/group_audio.h"
#include "media/video_group.h"
#include "sound_per_frame.h"

namespace {

// The group's sound for frames [first, last) in order, checking each block's size
// (exactly for the worked frames, to the sample after them).
std::vector<int16_t> GroupSound(TOrvoVideoGroupObject& group, int64_t first, int64_t last) {
  std::vector<int16_t> sound;
  _bufferPtr<char> block;
  for (int64_t j = first; j < last; ++j) {
    int32_t bytes = 0, samples = 0;
    EXPECT_TRUE(group.GetAudio(static_cast<uint32_t>(j), block, bytes, samples)) << j;
    if (j < 64) {
      EXPECT_EQ(samples, testsupport::HandSamplesOfFrame(group.dFrameRate, 44100, j)) << j;
    } else {
      EXPECT_LT(std::fabs(samples - 44100 / group.dFrameRate), 1.0) << j;
    }
    EXPECT_EQ(bytes, samples * 4) << j;
    const auto* s = reinterpret_cast<const int16_t*>(block.Data());
    sound.insert(sound.end(), s, s + samples * 2);
  }
  return sound;
}

std::vector<int16_t> BlockOf(TOrvoVideoGroupObject& group, int64_t j) {
  _bufferPtr<char> block;
  int32_t bytes = 0, samples = 0;
  EXPECT_TRUE(group.GetAudio(static_cast<uint32_t>(j), block, bytes, samples)) << j;
  const auto* s = reinterpret_cast<const int16_t*>(block.Data());
  return std::vector<int16_t>(s, s + samples * 2);
}

}  // namespace

TEST(VideoGroup, StartsAsAnEmptyCifGroupAt25FramesWithCdSound) {
  TOrvoVideoGroupObject group;
  EXPECT_EQ(group.nWidth, 352);
  EXPECT_EQ(group.nHeight, 288);
  EXPECT_EQ(group.dFrameRate, 25.0);
  EXPECT_EQ(group.nBytesPerSample, 2);
  EXPECT_EQ(group.nChannels, 2);
  EXPECT_EQ(group.nSampleRate, 44100);
  EXPECT_EQ(group.Members.GrowBy(), 512u);
  EXPECT_FALSE(group.IsOpen());
  _bufferPtr<char> frame;
  int32_t stride = 0, bytes = 0, samples = 0;
  EXPECT_FALSE(group.GetFrame(0, frame, stride));
  EXPECT_FALSE(group.GetAudio(0, frame, bytes, samples));
}

TEST(VideoGroup, MapsFrameIndexesAcrossMembers) {
  TOrvoVideoGroupObject group;
  auto* first = new FakeSource(352, 288, 100);
  auto* second = new FakeSource(352, 288, 50);
  ASSERT_TRUE(group.AddMember(first));
  ASSERT_TRUE(group.AddMember(second));
  EXPECT_TRUE(group.IsOpen());
  EXPECT_EQ(group.nFrameCount, 150);
  struct Case {
    int64_t index;
    TOrvoVideoObject* member;
    int64_t local;
  };
  for (const Case& c : {Case{0, first, 0}, Case{99, first, 99}, Case{100, second, 0}, Case{149, second, 49},
                        Case{150, nullptr, 0}, Case{-1, nullptr, 0}}) {
    int64_t local = -7;
    EXPECT_EQ(group.FindMember(c.index, &local), c.member) << c.index;
    if (c.member) {
      EXPECT_EQ(local, c.local) << c.index;
    }
  }
  _bufferPtr<char> frame;
  int32_t stride = 0;
  EXPECT_TRUE(group.GetFrame(149, frame, stride));
  EXPECT_FALSE(group.GetFrame(150, frame, stride));

  // Removing the first member makes the second member's frame 0 the group's frame 0.
  group.RemoveMember(0);
  EXPECT_EQ(group.nFrameCount, 50);
  int64_t local = -1;
  EXPECT_EQ(group.FindMember(0, &local), second);
  EXPECT_EQ(local, 0);
}

// A member at another rate keeps its real time: group frame j shows the
// member frame on screen in its middle, and the member fills its duration times F.
TEST(VideoGroup, MemberAtAnotherRateIsRetimedByTime) {
  const double ntsc = 30000.0 / 1001;
  const double film = 24000.0 / 1001;
  struct Case {
    double memberRate;
    int64_t memberFrames;
    double groupRate;
    int64_t groupFrames;
    std::vector<std::pair<int64_t, int64_t>> shown;  // group frame -> member frame
  };
  const Case cases[] = {
      {15.0, 300, 25.0, 500, {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {5, 3}, {25, 15}, {499, 299}}},
      {15.0, 300, ntsc, 599, {{1, 0}, {2, 1}, {30, 15}, {598, 299}}},
      {ntsc, 600, 25.0, 501, {{1, 1}, {5, 6}, {6, 7}, {25, 30}, {500, 599}}},
      {25.0, 500, ntsc, 599, {{1, 1}, {6, 5}, {30, 25}, {598, 499}}},
      {30.0, 300, ntsc, 300, {{0, 0}, {299, 299}}},
      {film, 240, 25.0, 250, {{24, 23}, {25, 24}, {249, 239}}},
      // The same rate keeps the one-to-one mapping.
      {film, 240, film, 240, {{0, 0}, {100, 100}, {239, 239}}},
      {ntsc, 37, ntsc, 37, {{36, 36}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "member " << c.memberRate << " in group " << c.groupRate);
    TOrvoVideoGroupObject group;
    group.dFrameRate = c.groupRate;
    group.nWidth = 64;
    group.nHeight = 48;
    auto* member = new FakeSource(64, 48, c.memberFrames, c.memberRate);
    group.AddMember(member);
    EXPECT_EQ(group.nFrameCount, c.groupFrames);
    for (const auto& [j, k] : c.shown) {
      int64_t local = -1;
      EXPECT_EQ(group.FindMember(j, &local), member) << j;
      EXPECT_EQ(local, k) << j;
      _bufferPtr<char> viaGroup, direct;
      int32_t stride = 0;
      ASSERT_TRUE(group.GetFrame(static_cast<uint32_t>(j), viaGroup, stride));
      ASSERT_TRUE(member->GetFrame(static_cast<uint32_t>(k), direct, stride));
      EXPECT_EQ(std::memcmp(viaGroup.Data(), direct.Data(), direct.Count()), 0) << j;
    }
    EXPECT_EQ(group.FindMember(c.groupFrames), nullptr);
  }
}

TEST(VideoGroup, RetimedMembersJoinOneAfterTheOther) {
  TOrvoVideoGroupObject group;
  auto* phone = new FakeSource(64, 48, 30, 15.0);  // 2 s: 50 frames at 25
  auto* camera = new FakeSource(64, 48, 10, 25.0);
  group.AddMember(phone);
  group.AddMember(camera);
  EXPECT_EQ(group.nFrameCount, 60);
  int64_t local = -1, start = -1;
  EXPECT_EQ(group.FindMember(49, &local, &start), phone);
  EXPECT_EQ(local, 29);
  EXPECT_EQ(group.FindMember(50, &local, &start), camera);
  EXPECT_EQ(local, 0);
  EXPECT_EQ(start, 50);
  // The rate set afterwards counts once the frame count is brought up to date.
  group.dFrameRate = 15.0;
  group.UpdateFrameCount();
  EXPECT_EQ(group.nFrameCount, 36);
}

TEST(VideoGroup, MemberOfTheGroupsSizeIsHandedOnByteForByte) {
  TOrvoVideoGroupObject group;
  auto* member = new FakeSource(352, 288, 3);
  group.AddMember(member);
  _bufferPtr<char> direct, viaGroup;
  int32_t stride = 0;
  ASSERT_TRUE(member->GetFrame(2, direct, stride));
  ASSERT_TRUE(group.GetFrame(2, viaGroup, stride));
  EXPECT_EQ(stride, 1408);
  ASSERT_EQ(viaGroup.Count(), direct.Count());
  EXPECT_EQ(std::memcmp(viaGroup.Data(), direct.Data(), direct.Count()), 0);
}

TEST(VideoGroup, MemberOfAnotherSizeIsStretchedToTheGroupsSize) {
  TOrvoVideoGroupObject group;
  auto* small = new FakeSource(320, 240, 2);
  auto* large = new FakeSource(720, 576, 2);
  group.AddMember(small);
  group.AddMember(large);
  struct Case {
    uint32_t index;
    FakeSource* member;
  };
  for (const Case& c : {Case{1, small}, Case{3, large}}) {
    _bufferPtr<char> frame(16), own, expected;
    int32_t stride = 0;
    ASSERT_TRUE(group.GetFrame(c.index, frame, stride));
    EXPECT_EQ(stride, 1408);
    ASSERT_GE(frame.Count(), 405504);
    ASSERT_TRUE(c.member->GetFrame(1, own, stride));
    ASSERT_TRUE(ResizeFrameBilinear(own.Data(), expected, c.member->nWidth, c.member->nHeight, 352, 288));
    EXPECT_EQ(std::memcmp(frame.Data(), expected.Data(), 405504), 0);
  }
}

// A member that also has its pictures as 4:2:0 planes: luma 60 + x + y,
// Cb 90, Cr 200, rows padded as decoders pad them.
class PlanarFakeSource : public FakeSource {
 public:
  using FakeSource::FakeSource;
  bool GetPlanes(uint32_t index, tovik::PlanarPicture& picture) override {
    if (index >= nFrameCount) return false;
    const int pitches[3] = {nWidth + 32, nWidth / 2 + 16, nWidth / 2 + 16};
    const int heights[3] = {nHeight, nHeight / 2, nHeight / 2};
    for (int c = 0; c < 3; ++c) {
      planes[c].assign(size_t(pitches[c]) * heights[c], 0);
      for (int y = 0; y < heights[c]; ++y)
        for (int x = 0; x < pitches[c]; ++x)
          planes[c][size_t(y) * pitches[c] + x] = uint8_t(c == 0 ? 60 + x / 4 + y / 4 : c == 1 ? 90 : 200);
      picture.pPlane[c] = planes[c].data();
      picture.nPitch[c] = pitches[c];
    }
    return true;
  }
  std::vector<uint8_t> planes[3];
};

TEST(VideoGroup, PlanesOfTheGroupsSizeAreTheMembersOwn) {
  TOrvoVideoGroupObject group;
  auto* member = new PlanarFakeSource(352, 288, 3);
  group.AddMember(member);
  tovik::PlanarPicture picture;
  ASSERT_TRUE(group.GetPlanes(2, picture));
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(picture.pPlane[c], member->planes[c].data());
    EXPECT_EQ(picture.nPitch[c], c == 0 ? 384 : 192);
  }
  EXPECT_FALSE(group.GetPlanes(3, picture));
}

// A member of another size is resized plane by plane into the group's
// frame; with its shape kept, between bars of black (16, 128, 128).
TEST(VideoGroup, PlanesOfAnotherSizeAreResizedIntoTheArea) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "shape kept" : "stretched");
    TOrvoVideoGroupObject group;
    group.bKeepShape = keep ? 1 : 0;
    group.AddMember(new PlanarFakeSource(128, 72, 2));  // 16:9 square pixels into 4:3
    group.nWidth = 64;
    group.nHeight = 48;
    for (uint32_t frame : {0u, 1u}) {
      tovik::PlanarPicture picture;
      ASSERT_TRUE(group.GetPlanes(frame, picture));
      ASSERT_EQ(picture.nPitch[0], 64);
      ASSERT_EQ(picture.nPitch[1], 32);
      const int top = keep ? 6 : 0;  // 36 rows of picture in the middle
      for (int y = 0; y < 48; ++y) {
        const bool bar = y < top || y >= 48 - top;
        const uint8_t luma = picture.pPlane[0][y * 64 + 10];
        if (bar) EXPECT_EQ(luma, 16) << y;
        else EXPECT_NEAR(luma, 64 + (y - top) * 72 / (48 - 2 * top) / 4, 3) << y;
        const uint8_t cb = picture.pPlane[1][(y / 2) * 32 + 5], cr = picture.pPlane[2][(y / 2) * 32 + 5];
        EXPECT_EQ(cb, bar ? 128 : 90) << y;
        EXPECT_EQ(cr, bar ? 128 : 200) << y;
      }
    }
  }
}

TEST(VideoGroup, NoPlanesFromAMemberWithoutThemOrAtAnOddSize) {
  TOrvoVideoGroupObject group;
  group.AddMember(new FakeSource(352, 288, 2));
  group.AddMember(new PlanarFakeSource(352, 288, 2));
  tovik::PlanarPicture picture;
  EXPECT_FALSE(group.GetPlanes(0, picture));
  EXPECT_TRUE(group.GetPlanes(2, picture));
  group.nWidth = 351;
  EXPECT_FALSE(group.GetPlanes(2, picture));
}

TEST(VideoGroup, OpensTheTestClipAndRefusesWhatCannotBeOpened) {
  TOrvoVideoGroupObject group;
  EXPECT_TRUE(group.Open("testsrc:2"));
  EXPECT_TRUE(group.Open("testsrc:1:160x120:30"));
  EXPECT_EQ(group.nFrameCount, 75);  // one second of 30 frames/s at 25
  EXPECT_FALSE(group.Open("testsrc:zero"));
  EXPECT_FALSE(group.Open("/nonexistent/folder/clip.avi"));
  EXPECT_EQ(group.Members.Count(), 2u);
  EXPECT_TRUE(group.Close());
  EXPECT_FALSE(group.IsOpen());
  EXPECT_EQ(group.nFrameCount, 0);
}

TEST(GroupSound, SamplesPerFrameFollowTheRoundingRule) {
  // Frame k begins at floor(k x rate / F + 1/2), against the worked table.
  for (const testsupport::SoundPerFrame& row : testsupport::SoundPerFrameTable()) {
    SCOPED_TRACE(testing::Message() << row.framesPerSecond << " frames/s at " << row.sampleRate << " Hz");
    const tovik::Rational rate = tovik::RationalFrameRate(row.framesPerSecond);
    for (int64_t k = 0; k < 64; ++k) {
      const int64_t expected = testsupport::HandSamplesOfFrame(row.framesPerSecond, row.sampleRate, k);
      ASSERT_EQ(tovik::SampleOfFrame(k + 1, row.sampleRate, rate) - tovik::SampleOfFrame(k, row.sampleRate, rate),
                expected)
          << "frame " << k;
      if (row.sampleRate == 44100) {
        ASSERT_EQ(tovik::GroupSampleAt(k + 1, row.framesPerSecond) - tovik::GroupSampleAt(k, row.framesPerSecond),
                  expected)
            << "frame " << k;
      }
    }
    for (const int64_t k : {90, 1000, 30000}) {
      const int64_t expected = testsupport::HandFirstSample(row.framesPerSecond, row.sampleRate, k);
      EXPECT_EQ(tovik::SampleOfFrame(k, row.sampleRate, rate), expected) << "frame " << k;
      if (row.sampleRate == 44100) {
        EXPECT_EQ(tovik::GroupSampleAt(k, row.framesPerSecond), expected) << "frame " << k;
      }
    }
  }
}

// 16-bit stereo 44.1 kHz members at the group's rate: the group's blocks join
// into the members' tracks sample for sample, also across a member boundary
// that falls on a fractional sample position.
TEST(GroupSound, CdSoundAtTheGroupsRateIsCopiedSampleExact) {
  for (const double rate : {25.0, 30000.0 / 1001}) {
    TOrvoVideoGroupObject group;
    group.dFrameRate = rate;
    auto* first = new FakeSource(352, 288, 7, rate);
    auto* second = new FakeSource(352, 288, 9, rate);
    group.AddMember(first);
    group.AddMember(second);
    const auto sound = GroupSound(group, 0, 16);
    const int64_t boundary = testsupport::HandFirstSample(rate, 44100, 7);
    ASSERT_EQ(static_cast<int64_t>(sound.size()), testsupport::HandFirstSample(rate, 44100, 16) * 2);
    for (int64_t n = 0; n < static_cast<int64_t>(sound.size()) / 2; ++n) {
      const int64_t memberSample = n < boundary ? n : n - boundary;
      // Where a member's track ends a sample before its share of the group's
      // sound (the shares are rounded on the group's timeline), silence fills in.
      const int64_t trackEnd = n < boundary ? first->FirstSample(7) : second->FirstSample(9);
      const int16_t expected = memberSample < trackEnd
                                   ? static_cast<int16_t>(std::lround(32000 * std::sin(memberSample * 0.05)))
                                   : 0;
      ASSERT_EQ(sound[2 * n], expected) << rate << " sample " << n;
      ASSERT_EQ(sound[2 * n + 1], -expected) << rate << " sample " << n;
    }
    // Random order gives the same blocks.
    std::vector<int64_t> order(16);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (const int64_t j : order) {
      const auto block = BlockOf(group, j);
      const int64_t start = testsupport::HandFirstSample(rate, 44100, j) * 2;
      ASSERT_EQ(block, std::vector<int16_t>(sound.begin() + start, sound.begin() + start + block.size())) << j;
    }
  }
}

// Other formats are converted to 16-bit stereo 44.1 kHz: compare with the
// ideal signal at the output time, within the resampler's tolerance.
TEST(GroupSound, OtherFormatsBecomeCdSoundWithinResamplerTolerance) {
  struct Case {
    int sampleRate, channels, bytesPerSample;
    double memberRate, groupRate;
    double tolerance;  // of full scale
  };
  const Case cases[] = {
      {48000, 2, 2, 25.0, 25.0, 0.01},
      {22050, 1, 1, 25.0, 25.0, 0.02},  // 8-bit: coarser steps
      {32000, 1, 2, 30000.0 / 1001, 30000.0 / 1001, 0.01},
      {44100, 2, 2, 30000.0 / 1001, 25.0, 0.01},  // retimed pictures, sound as it is
      {48000, 2, 2, 15.0, 30000.0 / 1001, 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz, " << c.channels << " ch, " << c.bytesPerSample * 8
                                    << " bit, member " << c.memberRate << " in group " << c.groupRate);
    const double hz = 440.0;
    const int rate = c.sampleRate;
    auto signal = [hz, rate](int64_t n) { return 0.8 * std::sin(2 * std::numbers::pi * hz * n / rate); };
    TOrvoVideoGroupObject group;
    group.dFrameRate = c.groupRate;
    group.AddMember(new FakeSource(64, 64, 40, c.memberRate, c.sampleRate, c.channels, c.bytesPerSample, signal));
    const int64_t frames = group.nFrameCount;
    const auto sound = GroupSound(group, 0, frames);
    // Output time t (s) plays member time t, whatever the frame rates.
    const double scale = 1.0;
    double worst = 0;
    // Rounded to whole group frames, the last one may reach past the sound.
    const size_t pairs = std::min(sound.size() / 2, static_cast<size_t>(40 / c.memberRate * 44100));
    for (size_t n = 64; n + 64 < pairs; ++n) {
      const double ideal = 0.8 * std::sin(2 * std::numbers::pi * hz * (n / 44100.0) * scale);
      worst = std::max(worst, std::fabs(sound[2 * n] / 32000.0 - ideal));
      const double right = c.channels == 1 ? ideal : -ideal;
      worst = std::max(worst, std::fabs(sound[2 * n + 1] / 32000.0 - right));
    }
    EXPECT_LT(worst, c.tolerance);
    // A jump gives what reading in order gave, to a rounding step.
    for (const int64_t j : {frames - 9, int64_t{5}, int64_t{0}, int64_t{17}}) {
      const auto block = BlockOf(group, j);
      const int64_t start = testsupport::HandFirstSample(c.groupRate, 44100, j) * 2;
      ASSERT_EQ(block.size(), static_cast<size_t>(testsupport::HandSamplesOfFrame(c.groupRate, 44100, j) * 2));
      int largest = 0;
      for (size_t i = 0; i < block.size(); ++i) largest = std::max(largest, std::abs(block[i] - sound[start + i]));
      EXPECT_LE(largest, 2) << "frame " << j;
    }
  }
}

// A tone that starts at second s of a member at another rate starts at second
// s of the group's sound: its speed and pitch are its own.
TEST(GroupSound, ToneOnsetKeepsItsTimeAcrossFrameRates) {
  auto tone = [](int64_t n) {
    const int64_t inSecond = n % 44100;
    return inSecond < 2205 ? 0.5 * std::sin(2 * std::numbers::pi * 1000 * inSecond / 44100.0) : 0.0;
  };
  for (const double memberRate : {30000.0 / 1001, 15.0, 24000.0 / 1001}) {
    SCOPED_TRACE(memberRate);
    TOrvoVideoGroupObject group;
    group.AddMember(new FakeSource(32, 32, static_cast<int64_t>(4 * memberRate), memberRate, 44100, 2, 2, tone));
    const auto sound = GroupSound(group, 0, group.nFrameCount);
    for (int second = 1; second <= 3; ++second) {
      const double expected = second * 44100.0;
      size_t onset = static_cast<size_t>(expected) - 400;
      while (onset < sound.size() / 2 && std::abs(sound[2 * onset]) < 1000) ++onset;
      EXPECT_NEAR(static_cast<double>(onset), expected, 10) << second;
    }
  }
}

TEST(GroupSound, MemberWithoutSoundFailsAndTheNextMemberStillSounds) {
  TOrvoVideoGroupObject group;
  auto* silent = new FakeSource(32, 32, 5);
  silent->withSound = false;
  group.AddMember(silent);
  group.AddMember(new FakeSource(32, 32, 5));
  _bufferPtr<char> block;
  int32_t bytes = 0, samples = 0;
  EXPECT_FALSE(group.GetAudio(2, block, bytes, samples));
  EXPECT_TRUE(group.GetAudio(5, block, bytes, samples));
  EXPECT_EQ(samples, 1764);
  EXPECT_FALSE(group.GetAudio(10, block, bytes, samples));
}

TEST(GroupSound, ConsecutiveFramesReadEachMemberBlockOnce) {
  TOrvoVideoGroupObject group;
  auto* member = new FakeSource(32, 32, 50, 25.0, 48000);
  group.AddMember(member);
  GroupSound(group, 0, 50);
  // One block of look-ahead at most beyond the 50 frames.
  EXPECT_LE(member->blocksRead, 51);
}

// The built-in clip's second marks land where they belong in the group's
// sound: at s * 44100, in a group of its own rate or of another.
TEST(GroupSound, TestClipTonesStartOnTheirSecond) {
  struct Case {
    const char* path;
    double groupRate;
  };
  for (const Case& c : {Case{"testsrc:3:64x48:25", 25.0}, Case{"testsrc:3:64x48:29.97", 30000.0 / 1001},
                        Case{"testsrc:3:64x48:29.97", 25.0}, Case{"testsrc:3:64x48:23.976", 25.0}}) {
    SCOPED_TRACE(testing::Message() << c.path << " in a group at " << c.groupRate);
    TOrvoVideoGroupObject group;
    group.dFrameRate = c.groupRate;
    ASSERT_TRUE(group.Open(c.path));
    const auto sound = GroupSound(group, 0, group.nFrameCount);
    for (int second = 1; second <= 2; ++second) {
      const double expected = second * 44100.0;
      size_t onset = static_cast<size_t>(expected) - 300;
      while (onset < sound.size() / 2 && std::abs(sound[2 * onset]) < 500) ++onset;
      // The tone's first sample is 0 and its next ones small: allow its first 0.2 ms.
      EXPECT_NEAR(static_cast<double>(onset), expected, 10) << second;
    }
  }
}
