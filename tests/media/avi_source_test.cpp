// The AVI source on files that ffmpeg makes: properties against ffprobe,
// pictures against ffmpeg's own decode, sound sample-exact per frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "avi_fixtures.h"
#include "base/field_order.h"
#include "media/avi_object.h"
#include "media/open_video_source.h"
#include "media/video_group.h"
#include "platform/ffmpeg/field_chroma.h"
#include "sound_per_frame.h"

using avifixtures::Inputs;
using avifixtures::MakeAvi;

namespace {

class AviSourceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!testsupport::HaveTool("ffmpeg")) return;
    dir_ = new testsupport::TempDir;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    TOVIK_REQUIRE_TOOLS("ffmpeg");
    ASSERT_NE(dir_, nullptr);
  }
  static testsupport::TempDir* dir_;
};
testsupport::TempDir* AviSourceTest::dir_ = nullptr;

struct VideoCase {
  const char* name;
  const char* size;
  const char* options;
  int width, height;
};

// Opens and prepares path as an AVI source.
std::unique_ptr<TOrvoAVIObject> OpenAvi(const std::filesystem::path& path) {
  auto source = std::make_unique<TOrvoAVIObject>();
  EXPECT_TRUE(source->Open(path.c_str())) << path;
  EXPECT_TRUE(source->Prepare()) << path << " status " << source->nStatus;
  return source;
}

}  // namespace

TEST_F(AviSourceTest, PicturesMatchFfmpegsDecodeInOrderAndOutOfOrder) {
  const VideoCase cases[] = {
      {"mjpeg", "160x120", "-c:v mjpeg -q:v 3", 160, 120},
      {"xvid", "160x120", "-c:v mpeg4 -vtag XVID -g 10 -q:v 3", 160, 120},
      // Chunks in decoding order: which frame a picture is follows from the order it comes out in.
      {"xvid_bframes", "160x120", "-c:v mpeg4 -vtag XVID -g 10 -bf 2 -q:v 3", 160, 120},
      {"div3", "160x120", "-c:v msmpeg4 -vtag DIV3 -g 10 -q:v 3", 160, 120},
      {"bgr24_350", "350x60", "-c:v rawvideo -pix_fmt bgr24", 350, 60},
      {"bgra", "96x64", "-c:v rawvideo -pix_fmt bgra", 96, 64},
      {"rgb555", "90x64", "-c:v rawvideo -pix_fmt rgb555le", 90, 64},
      {"pal8", "90x64", "-c:v rawvideo -pix_fmt pal8", 90, 64},
  };
  for (const VideoCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = MakeAvi(*dir_, std::string(c.name) + ".avi", Inputs(c.size, "25", 1.2), std::string(c.options) + " -an");
    const auto reference = avifixtures::ReferencePictures(*dir_, file);
    auto source = OpenAvi(file);
    ASSERT_TRUE(source->bPrepared);
    EXPECT_EQ(source->nWidth, c.width);
    EXPECT_EQ(source->nHeight, c.height);
    EXPECT_EQ(source->dFrameRate, 25.0);
    EXPECT_EQ(std::to_string(source->nFrameCount), avifixtures::Probe(file, "nb_frames"));
    EXPECT_EQ(source->nStatus, 5);  // no sound track
    const size_t frameBytes = static_cast<size_t>(c.width) * c.height * 4;
    ASSERT_EQ(reference.size(), frameBytes * source->nFrameCount);

    _bufferPtr<char> frame;
    int32_t stride = 0;
    for (uint32_t k = 0; k < source->nFrameCount; ++k) {
      ASSERT_TRUE(source->GetFrame(k, frame, stride)) << k;
      ASSERT_EQ(stride, c.width * 4);
      EXPECT_GE(avifixtures::FramePsnr(reinterpret_cast<uint8_t*>(frame.Data()), &reference[k * frameBytes], c.width,
                                       c.height),
                40.0)
          << "frame " << k;
      for (size_t i = 3; i < frameBytes; i += 4) ASSERT_EQ(frame[static_cast<int32_t>(i)], 0);
    }
    // In order: one decode per frame.
    EXPECT_EQ(source->VideoPacketsDecoded(), source->nFrameCount);
    std::vector<uint32_t> order(static_cast<size_t>(source->nFrameCount));
    std::iota(order.begin(), order.end(), 0u);
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    order.resize(12);
    for (const uint32_t k : order) {
      ASSERT_TRUE(source->GetFrame(k, frame, stride)) << k;
      EXPECT_GE(avifixtures::FramePsnr(reinterpret_cast<uint8_t*>(frame.Data()), &reference[k * frameBytes], c.width,
                                       c.height),
                40.0)
          << "random frame " << k;
    }
    // Reading on decodes ahead; skips, repeats and steps back in between
    // must neither lose nor reuse a picture decoded ahead.
    for (const uint32_t k : {0u, 1u, 2u, 3u, 12u, 13u, 13u, 5u, 6u, 7u, 24u, 20u, 21u, 22u}) {
      if (k >= source->nFrameCount) continue;
      ASSERT_TRUE(source->GetFrame(k, frame, stride)) << k;
      EXPECT_GE(avifixtures::FramePsnr(reinterpret_cast<uint8_t*>(frame.Data()), &reference[k * frameBytes], c.width,
                                       c.height),
                40.0)
          << "walked to frame " << k;
    }
    EXPECT_FALSE(source->GetFrame(static_cast<uint32_t>(source->nFrameCount), frame, stride));
  }
}

TEST_F(AviSourceTest, ReportsTheExactFrameRateAndOnlyFramesTheVideoHolds) {
  const auto ntsc = MakeAvi(*dir_, "ntsc.avi", Inputs("64x48", "30000/1001", 1.0), "-c:v mjpeg -an");
  auto source = OpenAvi(ntsc);
  EXPECT_NEAR(source->dFrameRate, 30000.0 / 1001, 1e-9);
  // Sound three times longer than the pictures adds no frames.
  const auto longSound = MakeAvi(*dir_, "long_sound.avi", Inputs("64x48", "25", 1.0, 44100, 3.0),
                                 "-c:v mjpeg -c:a pcm_s16le -ac 2");
  auto longer = OpenAvi(longSound);
  EXPECT_EQ(longer->nFrameCount, 25);
  EXPECT_GE(longer->nDurationMs, 2900);
  _bufferPtr<char> frame;
  int32_t stride = 0;
  EXPECT_TRUE(longer->GetFrame(24, frame, stride));
  EXPECT_FALSE(longer->GetFrame(25, frame, stride));
}

TEST_F(AviSourceTest, VideoThatCannotBeDecompressedFailsWithStatus4) {
  const auto file = MakeAvi(*dir_, "unknown_codec.avi", Inputs("64x48", "25", 0.4), "-c:v mjpeg -an");
  auto bytes = testsupport::ReadFileBytes(file);
  // Replace every MJPG code (handler and compression) by one no decoder knows.
  for (size_t i = 0; i + 4 <= bytes.size(); ++i)
    if (std::equal(bytes.begin() + i, bytes.begin() + i + 4, "MJPG")) std::copy_n("QQQQ", 4, bytes.begin() + i);
  const auto patched = *dir_ / "patched.avi";
  testsupport::WriteFileBytes(patched, bytes);
  TOrvoAVIObject source;
  ASSERT_TRUE(source.Open(patched.c_str()));
  EXPECT_FALSE(source.Prepare());
  EXPECT_EQ(source.nStatus, 4);
}

struct SoundCase {
  const char* name;
  int sampleRate;
  const char* options;
  int channels, bytesPerSample;
  const char* referenceFormat;
};

TEST_F(AviSourceTest, PcmSoundIsDeliveredInItsOwnFormatSampleExactPerFrame) {
  const SoundCase cases[] = {
      {"pcm16", 44100, "-c:a pcm_s16le -ac 2", 2, 2, "-f s16le"},
      {"pcm8", 22050, "-c:a pcm_u8 -ac 1", 1, 1, "-f u8"},
  };
  for (const char* rate : {"25", "30000/1001"}) {
    for (const SoundCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " at " << rate);
      const auto file = MakeAvi(*dir_, std::string(c.name) + (rate[0] == '2' ? "_25" : "_2997") + ".avi",
                                Inputs("64x48", rate, 1.0, c.sampleRate), std::string("-c:v mjpeg ") + c.options);
      const auto reference = avifixtures::ReferenceSound(*dir_, file, c.referenceFormat);
      auto source = OpenAvi(file);
      EXPECT_EQ(source->nSampleRate, c.sampleRate);
      EXPECT_EQ(source->nChannels, c.channels);
      EXPECT_EQ(source->nBytesPerSample, c.bytesPerSample);
      std::vector<uint8_t> joined;
      _bufferPtr<char> block;
      for (uint32_t k = 0; k < source->nFrameCount; ++k) {
        int32_t bytes = 0, samples = 0;
        if (!source->GetAudio(k, block, bytes, samples)) break;
        EXPECT_EQ(samples, testsupport::HandSamplesOfFrame(source->dFrameRate, c.sampleRate, k)) << k;
        EXPECT_EQ(bytes, samples * c.channels * c.bytesPerSample);
        const auto* delivered = reinterpret_cast<const uint8_t*>(block.Data());
        joined.insert(joined.end(), delivered, delivered + bytes);
      }
      // The blocks join into the track byte for byte (the last one may be padded).
      ASSERT_GE(joined.size(), reference.size() - 4 * c.channels * c.bytesPerSample);
      const size_t common = std::min(joined.size(), reference.size());
      EXPECT_TRUE(std::equal(joined.begin(), joined.begin() + common, reference.begin()));
      // Any order gives the same block.
      for (const uint32_t k : {17u, 3u, 3u, 0u, 24u}) {
        int32_t bytes = 0, samples = 0;
        ASSERT_TRUE(source->GetAudio(k, block, bytes, samples));
        const int64_t start = testsupport::HandFirstSample(source->dFrameRate, c.sampleRate, k) * c.channels * c.bytesPerSample;
        const auto* delivered = reinterpret_cast<const uint8_t*>(block.Data());
        EXPECT_TRUE(std::equal(delivered, delivered + bytes, joined.begin() + start)) << k;
      }
    }
  }
}

TEST_F(AviSourceTest, Layer3SoundDecodesInOrderAndSeeksOnlyOnJumps) {
  const auto file = MakeAvi(*dir_, "mp3.avi", Inputs("64x48", "25", 2.0, 48000),
                            "-c:v mjpeg -c:a libmp3lame -b:a 128k -ac 2");
  const auto reference = avifixtures::ReferenceSound(*dir_, file, "-f s16le");
  auto source = OpenAvi(file);
  ASSERT_EQ(source->nStatus, 0);
  EXPECT_EQ(source->nSampleRate, 48000);
  EXPECT_EQ(source->nChannels, 2);
  EXPECT_EQ(source->nBytesPerSample, 2);
  std::vector<int16_t> joined;
  _bufferPtr<char> block;
  int32_t bytes = 0, samples = 0;
  for (uint32_t k = 0; k < 3; ++k) {
    ASSERT_TRUE(source->GetAudio(k, block, bytes, samples));
    EXPECT_EQ(samples, 1920);
  }
  EXPECT_EQ(source->AudioSeeks(), 0);
  ASSERT_TRUE(source->GetAudio(10, block, bytes, samples));
  EXPECT_EQ(source->AudioSeeks(), 1);
  ASSERT_TRUE(source->GetAudio(11, block, bytes, samples));
  EXPECT_EQ(source->AudioSeeks(), 1);
  const std::vector<int16_t> frame11(reinterpret_cast<int16_t*>(block.Data()),
                                     reinterpret_cast<int16_t*>(block.Data()) + samples * 2);
  for (uint32_t k = 0; k < source->nFrameCount; ++k) {
    if (!source->GetAudio(k, block, bytes, samples)) break;
    const auto* s = reinterpret_cast<const int16_t*>(block.Data());
    joined.insert(joined.end(), s, s + samples * 2);
  }
  // The jump gave what reading in order gives.
  EXPECT_TRUE(std::equal(frame11.begin(), frame11.end(), joined.begin() + 11 * 1920 * 2));
  // mpg123 and ffmpeg decode the same track to within a few steps.
  const auto* ref = reinterpret_cast<const int16_t*>(reference.data());
  const size_t common = std::min(joined.size(), reference.size() / 2);
  ASSERT_GT(common, 90000u);
  int worst = 0;
  for (size_t i = 0; i < common; ++i) worst = std::max(worst, std::abs(joined[i] - ref[i]));
  EXPECT_LE(worst, 8);
}

TEST_F(AviSourceTest, GroupDeliversCdSoundFromEveryAviTrack) {
  const auto pcm = MakeAvi(*dir_, "group_pcm.avi", Inputs("64x48", "25", 1.0), "-c:v mjpeg -c:a pcm_s16le -ac 2");
  const auto mp3 = MakeAvi(*dir_, "group_mp3.avi", Inputs("64x48", "25", 1.0, 48000),
                           "-c:v mjpeg -c:a libmp3lame -ac 2");
  const auto u8 = MakeAvi(*dir_, "group_u8.avi", Inputs("64x48", "25", 1.0, 22050), "-c:v mjpeg -c:a pcm_u8 -ac 1");
  TOrvoVideoGroupObject group;
  ASSERT_TRUE(group.Open(pcm.c_str()));
  ASSERT_TRUE(group.Open(mp3.c_str()));
  ASSERT_TRUE(group.Open(u8.c_str()));
  ASSERT_EQ(group.Members.Count(), 3u);
  EXPECT_EQ(group.nFrameCount,
            group.Members[0]->nFrameCount + group.Members[1]->nFrameCount + group.Members[2]->nFrameCount);
  const auto reference = avifixtures::ReferenceSound(*dir_, pcm, "-f s16le");
  std::vector<int16_t> joined;
  _bufferPtr<char> block;
  for (uint32_t j = 0; j < group.nFrameCount; ++j) {
    int32_t bytes = 0, samples = 0;
    ASSERT_TRUE(group.GetAudio(j, block, bytes, samples)) << j;
    ASSERT_EQ(samples, 1764);
    const auto* s = reinterpret_cast<const int16_t*>(block.Data());
    joined.insert(joined.end(), s, s + samples * 2);
  }
  // The 44.1 kHz 16-bit stereo member reaches the group sample for sample.
  EXPECT_TRUE(std::equal(reference.begin(), reference.end(), reinterpret_cast<const uint8_t*>(joined.data())));
  // The others carry their tone at the level ffmpeg decodes from the track
  // (first channel; a mono track fills both).
  int64_t memberStart = group.Members[0]->nFrameCount;
  for (const auto& [member, file] : {std::pair{1u, mp3}, std::pair{2u, u8}}) {
    const auto native = avifixtures::ReferenceSound(*dir_, file, "-f s16le");
    const auto* track = reinterpret_cast<const int16_t*>(native.data());
    const int channels = group.Members[member]->nChannels;
    double trackEnergy = 0;
    const size_t trackSamples = native.size() / 2 / channels;
    for (size_t n = trackSamples / 4; n < trackSamples * 3 / 4; ++n)
      trackEnergy += static_cast<double>(track[n * channels]) * track[n * channels];
    const double trackLevel = std::sqrt(trackEnergy / (trackSamples * 3 / 4 - trackSamples / 4));
    const size_t from = static_cast<size_t>(memberStart) * 1764 + 11025;
    double energy = 0;
    for (size_t n = from; n < from + 22050; ++n) energy += static_cast<double>(joined[2 * n]) * joined[2 * n];
    EXPECT_NEAR(std::sqrt(energy / 22050), trackLevel, trackLevel * 0.03) << member;
    memberStart += group.Members[member]->nFrameCount;
  }
}

TEST_F(AviSourceTest, OpeningRuleTriesAviFirstWhateverTheCase) {
  const auto file = MakeAvi(*dir_, "UPPER.AVI", Inputs("64x48", "25", 0.4), "-c:v mjpeg -an");
  TOrvoVideoObject* source = OpenVideoSource(file.c_str());
  ASSERT_NE(source, nullptr);
  EXPECT_STREQ(source->ReaderName(), "AVI file reader");
  delete source;
  EXPECT_TRUE(tovik::HasAviExtension("a.b/clip.Avi"));
  EXPECT_FALSE(tovik::HasAviExtension("clip.avi.mpg"));
  EXPECT_FALSE(tovik::HasAviExtension("avi"));
  TOrvoAVIObject missing;
  EXPECT_FALSE(missing.Open("/nonexistent/none.avi"));
  EXPECT_EQ(missing.nStatus, 3);
}

TEST_F(AviSourceTest, AviWithSoundTheAviReaderCannotUseGoesToTheMediaStreamReader) {
  const auto file = MakeAvi(*dir_, "ac3.avi", Inputs("64x48", "25", 1.0, 48000), "-c:v mjpeg -c:a ac3 -ac 2");
  TOrvoAVIObject avi;
  ASSERT_TRUE(avi.Open(file.c_str()));
  EXPECT_TRUE(avi.Prepare());
  EXPECT_EQ(avi.nStatus, 5);
  bool opened = false;
  std::unique_ptr<TOrvoVideoObject> source(OpenPreparedVideoSource(file.c_str(), &opened));
  ASSERT_NE(source, nullptr);
  EXPECT_TRUE(opened);
  EXPECT_STRNE(source->ReaderName(), "AVI file reader");
  EXPECT_EQ(source->dFrameRate, 25.0);
  EXPECT_EQ(source->nFrameCount, 25);
  _bufferPtr<char> block;
  int32_t bytes = 0, samples = 0;
  EXPECT_TRUE(source->GetAudio(3, block, bytes, samples));
  // Its pictures keep their orientation: compare with the AVI reader's.
  _bufferPtr<char> viaAvi, viaStream;
  int32_t stride = 0;
  ASSERT_TRUE(avi.GetFrame(5, viaAvi, stride));
  ASSERT_TRUE(source->GetFrame(5, viaStream, stride));
  double squared = 0;
  for (int32_t i = 0; i < 64 * 48 * 4; ++i) {
    const double d = static_cast<uint8_t>(viaAvi[i]) - static_cast<uint8_t>(viaStream[i]);
    squared += d * d;
  }
  EXPECT_LT(squared / (64 * 48 * 4), 4.0);  // same picture, same way up
}

TEST_F(AviSourceTest, BrokenAviFilesGiveAStatusNotACrash) {
  const auto good = MakeAvi(*dir_, "good.avi", Inputs("64x48", "25", 0.4), "-c:v mjpeg -c:a pcm_s16le");
  const auto bytes = testsupport::ReadFileBytes(good);
  struct Case {
    const char* name;
    std::vector<uint8_t> content;
    int status;  // after Open, or after Prepare when Open succeeds
  };
  std::vector<uint8_t> noise(3000);
  std::mt19937 random(5);
  for (auto& b : noise) b = static_cast<uint8_t>(random());
  // Everything up to the first chunk of pictures and sound.
  const char movi[] = "movi";
  const auto moviAt = std::search(bytes.begin(), bytes.end(), movi, movi + 4);
  ASSERT_NE(moviAt, bytes.end());
  std::vector<uint8_t> headersOnly(bytes.begin(), moviAt + 4);
  const Case cases[] = {
      {"empty.avi", {}, 3},
      {"noise.avi", noise, 3},
      {"headers_only.avi", headersOnly, 4},
  };
  for (const Case& c : cases) {
    const auto path = *dir_ / c.name;
    testsupport::WriteFileBytes(path, c.content);
    TOrvoAVIObject source;
    if (source.Open(path.c_str())) {
      EXPECT_FALSE(source.Prepare()) << c.name;
    }
    EXPECT_EQ(source.nStatus, c.status) << c.name;
  }
  // Cut anywhere: opens and reads what is there, or says why not.
  for (size_t length = 0; length < bytes.size(); length += 997) {
    const auto path = *dir_ / "cut.avi";
    testsupport::WriteFileBytes(path, std::vector<uint8_t>(bytes.begin(), bytes.begin() + length));
    TOrvoAVIObject source;
    if (!source.Open(path.c_str())) {
      EXPECT_EQ(source.nStatus, 3);
      continue;
    }
    if (!source.Prepare()) {
      EXPECT_EQ(source.nStatus, 4);
      continue;
    }
    _bufferPtr<char> buffer;
    int32_t stride = 0, bytesOut = 0, samples = 0;
    for (uint32_t k = 0; k < source.nFrameCount; ++k) {
      source.GetFrame(k, buffer, stride);
      source.GetAudio(k, buffer, bytesOut, samples);
    }
  }
}

TEST_F(AviSourceTest, DroppedFrameRepeatsThePictureBeforeIt) {
  // ffmpeg fills the gap left by the missing fourth picture with an empty chunk.
  const auto file = MakeAvi(*dir_, "dropped.avi", "-f lavfi -i testsrc2=size=96x64:rate=25:duration=0.4",
                            "-vf select='not(eq(n\\,3))' -fps_mode passthrough -c:v mjpeg");
  auto source = OpenAvi(file);
  ASSERT_EQ(source->nFrameCount, 10);
  const size_t frameBytes = 96 * 64 * 4;
  _bufferPtr<char> frame, before;
  int32_t stride = 0;
  ASSERT_TRUE(source->GetFrame(3, frame, stride));  // straight to the empty one
  ASSERT_TRUE(source->GetFrame(2, before, stride));
  EXPECT_EQ(std::memcmp(frame.Data(), before.Data(), frameBytes), 0);
  ASSERT_TRUE(source->GetFrame(4, frame, stride));
  EXPECT_NE(std::memcmp(frame.Data(), before.Data(), frameBytes), 0);
}

TEST_F(AviSourceTest, OtherFilesAndMisnamedAvisGoToTheMediaStreamReader) {
  const auto mpg = MakeAvi(*dir_, "clip.mpg", Inputs("64x48", "25", 0.4), "-c:v mpeg1video -c:a mp2 -f mpeg");
  const auto misnamed = *dir_ / "really_mpeg.avi";
  std::filesystem::copy_file(mpg, misnamed);
  for (const auto& path : {mpg, misnamed}) {
    std::unique_ptr<TOrvoVideoObject> source(OpenVideoSource(path.c_str()));
    ASSERT_NE(source, nullptr) << path;
    EXPECT_STRNE(source->ReaderName(), "AVI file reader") << path;
    EXPECT_TRUE(source->Prepare()) << path;
  }
  bool opened = true;
  EXPECT_EQ(OpenPreparedVideoSource((*dir_ / "missing.avi").c_str(), &opened), nullptr);
  EXPECT_FALSE(opened);
}

// Key-frame flags that lie (every frame marked as a key frame) or are missing
// (no index at all) still give the right pictures on jumps; what the decoder
// learns while reading is used for later jumps.
TEST_F(AviSourceTest, JumpsSurviveWrongOrMissingKeyFrameFlags) {
  const auto file = MakeAvi(*dir_, "keys.avi", Inputs("96x64", "25", 1.6), "-c:v mpeg4 -vtag XVID -g 10 -q:v 3 -an");
  const auto reference = avifixtures::ReferencePictures(*dir_, file);
  auto bytes = testsupport::ReadFileBytes(file);
  const char idx1[] = "idx1";
  const auto at = std::search(bytes.begin(), bytes.end(), idx1, idx1 + 4);
  ASSERT_NE(at, bytes.end());
  auto lying = bytes;
  const size_t entries = (lying.size() - (at - bytes.begin()) - 8) / 16;
  for (size_t e = 0; e < entries; ++e) lying[(at - bytes.begin()) + 8 + e * 16 + 4] = 0x10;
  auto unindexed = bytes;
  std::copy_n("JUNK", 4, unindexed.begin() + (at - bytes.begin()));
  const size_t frameBytes = 96 * 64 * 4;
  for (const auto& [name, content] : {std::pair{"lying.avi", lying}, std::pair{"unindexed.avi", unindexed}}) {
    SCOPED_TRACE(name);
    const auto path = *dir_ / name;
    testsupport::WriteFileBytes(path, content);
    auto source = OpenAvi(path);
    ASSERT_EQ(source->nFrameCount, 40);
    _bufferPtr<char> frame;
    int32_t stride = 0;
    for (const uint32_t k : {27u, 13u, 38u, 5u, 21u}) {
      ASSERT_TRUE(source->GetFrame(k, frame, stride));
      EXPECT_GE(avifixtures::FramePsnr(reinterpret_cast<uint8_t*>(frame.Data()), &reference[k * frameBytes], 96, 64),
                40.0)
          << "frame " << k;
    }
    // Everything read once: later jumps start at the key frame before them.
    for (uint32_t k = 0; k < 40; ++k) ASSERT_TRUE(source->GetFrame(k, frame, stride));
    const int64_t before = source->VideoPacketsDecoded();
    ASSERT_TRUE(source->GetFrame(25, frame, stride));
    EXPECT_LE(source->VideoPacketsDecoded() - before, 8);
    EXPECT_GE(avifixtures::FramePsnr(reinterpret_cast<uint8_t*>(frame.Data()), &reference[25 * frameBytes], 96, 64),
              40.0);
  }
}

// Interlaced pictures are handed on as the codec made them, 4:1:1 chroma made
// 4:2:0 field by field (the 32-bit path would mix the fields' chroma);
// progressive ones keep the 32-bit path.
TEST_F(AviSourceTest, InterlacedPicturesComeAsTheCodecsPlanes) {
  const auto dv = MakeAvi(*dir_, "interlaced_dv.avi", Inputs("720x576", "25", 0.2),
                          "-vf setfield=bff,format=yuv420p -c:v dvvideo -an");
  const auto raw = *dir_ / "interlaced_dv.yuv";
  const auto decoded = testsupport::Run("ffmpeg -nostdin -v error -y -i " + testsupport::ShellQuote(dv.string()) +
                                        " -f rawvideo -pix_fmt yuv420p " + testsupport::ShellQuote(raw.string()));
  ASSERT_EQ(decoded.exitCode, 0) << decoded.output;
  const auto expected = testsupport::ReadFileBytes(raw);
  auto source = OpenAvi(dv);
  ASSERT_EQ(source->nFieldOrder, tovik::kFieldOrderBottomFirst);
  const int widths[3] = {720, 360, 360}, heights[3] = {576, 288, 288};
  const size_t frameBytes = 720 * 576 * 3 / 2;
  ASSERT_EQ(expected.size(), frameBytes * source->nFrameCount);
  for (uint32_t index : {3u, 1u}) {
    tovik::PlanarPicture planes;
    ASSERT_TRUE(source->GetPlanes(index, planes)) << index;
    size_t at = index * frameBytes;
    for (int p = 0; p < 3; ++p)
      for (int row = 0; row < heights[p]; ++row, at += widths[p])
        ASSERT_EQ(std::memcmp(planes.pPlane[p] + row * planes.nPitch[p], expected.data() + at, widths[p]), 0)
            << "frame " << index << " plane " << p << " row " << row;
  }

  // NTSC DV: luma as decoded, the 4:1:1 chroma made 4:2:0 field by field.
  const auto ntsc = MakeAvi(*dir_, "interlaced_ntsc.avi", Inputs("720x480", "30000/1001", 0.2),
                            "-vf setfield=bff,format=yuv411p -c:v dvvideo -an");
  const auto raw411 = *dir_ / "interlaced_ntsc.yuv";
  const auto decoded411 = testsupport::Run("ffmpeg -nostdin -v error -y -i " + testsupport::ShellQuote(ntsc.string()) +
                                           " -f rawvideo -pix_fmt yuv411p " + testsupport::ShellQuote(raw411.string()));
  ASSERT_EQ(decoded411.exitCode, 0) << decoded411.output;
  const auto frames411 = testsupport::ReadFileBytes(raw411);
  auto ntscSource = OpenAvi(ntsc);
  ASSERT_EQ(ntscSource->nFieldOrder, tovik::kFieldOrderBottomFirst);
  const size_t lumaBytes = 720 * 480, chroma411Bytes = 180 * 480;
  ASSERT_GE(frames411.size(), 2 * (lumaBytes + 2 * chroma411Bytes));
  tovik::PlanarPicture ntscPlanes;
  ASSERT_TRUE(ntscSource->GetPlanes(1, ntscPlanes));
  const uint8_t* frame411 = frames411.data() + lumaBytes + 2 * chroma411Bytes;
  for (int row = 0; row < 480; ++row)
    ASSERT_EQ(std::memcmp(ntscPlanes.pPlane[0] + row * ntscPlanes.nPitch[0], frame411 + row * 720, 720), 0) << row;
  std::vector<uint8_t> chroma(360 * 240);
  for (int c = 1; c < 3; ++c) {
    tovik::Chroma411To420ByFields(frame411 + lumaBytes + (c - 1) * chroma411Bytes, 180, 180, 480, chroma.data());
    for (int row = 0; row < 240; ++row)
      ASSERT_EQ(std::memcmp(ntscPlanes.pPlane[c] + row * ntscPlanes.nPitch[c], chroma.data() + row * 360, 360), 0)
          << "plane " << c << " row " << row;
  }

  const auto progressive = MakeAvi(*dir_, "progressive.avi", Inputs("160x120", "25", 0.2),
                                   "-c:v mpeg4 -vtag XVID -pix_fmt yuv420p -an");
  auto xvid = OpenAvi(progressive);
  tovik::PlanarPicture planes;
  EXPECT_FALSE(xvid->GetPlanes(0, planes));
}
