#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "media/group_audio.h"
#include "mpeg/front/mpeg_presets.h"
#include "platform/messages/engine_report.h"
#include "platform/messages/scripted_backend.h"
#include "scripted_source.h"
#include "test_support.h"

namespace {

using testsupport::CountVideoFrames;
using testsupport::ShellQuote;
using testsupport::TempDir;

std::string Quoted(const std::filesystem::path& p) { return ShellQuote(p.string()); }

void SetOutput(_VID_ENC_SETTINGS& s, const std::filesystem::path& path) {
  std::snprintf(s.szOutputFile, sizeof s.szOutputFile, "%s", path.c_str());
  s.bNoOverwritePrompt = 1;
}

bool DecodesCleanly(const std::filesystem::path& file) {
  const auto r = testsupport::Run("ffmpeg -v error -i " + Quoted(file) + " -f null - 2>&1");
  return r.exitCode == 0 && r.output.empty();
}

// The decoded luma of frame `frame` as rows of bytes, studio range as coded.
std::vector<uint8_t> DecodedLuma(const std::filesystem::path& file, int frame, int width, int height,
                                 const TempDir& dir) {
  const auto raw = dir / "luma.raw";
  testsupport::Run("ffmpeg -v error -y -i " + Quoted(file) + " -vf " +
                   ShellQuote("select=eq(n\\," + std::to_string(frame) + ")") +
                   " -frames:v 1 -pix_fmt yuv420p -f rawvideo " + Quoted(raw));
  auto planes = testsupport::ReadFileBytes(raw);
  planes.resize(std::min<size_t>(planes.size(), size_t(width) * height));
  return planes;
}

std::vector<int16_t> DecodedSound(const std::filesystem::path& file, const TempDir& dir) {
  const auto raw = dir / "sound.raw";
  testsupport::Run("ffmpeg -v error -y -i " + Quoted(file) + " -map 0:a -ac 1 -f s16le " + Quoted(raw));
  const auto bytes = testsupport::ReadFileBytes(raw);
  std::vector<int16_t> values(bytes.size() / 2);
  std::memcpy(values.data(), bytes.data(), values.size() * 2);
  return values;
}

Bgr White(uint32_t, int, int) { return {255, 255, 255}; }

std::optional<std::vector<int16_t>> Quiet(uint32_t frame) {
  const int64_t pairs = tovik::GroupSampleAt(frame + 1, 25.0) - tovik::GroupSampleAt(frame, 25.0);
  return std::vector<int16_t>(pairs * 2, 0);
}

class MpegDriver : public testing::Test {
 protected:
  void SetUp() override {
    MPEGEncClearReport();
    TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  }
  ScriptedMessageBackend messages;
  TempDir dir;
};

TEST_F(MpegDriver, FitModesPlaceThePicture) {
  // A white 352 x 288 source into a VCD: fit mode 0 keeps rows 46-240 for the
  // picture and leaves black bands; mode 3 at the same size uses the whole frame.
  struct Case {
    int fitMode;
    int filter;
    int blackRows[2];
    int whiteRows[3];
  };
  const Case cases[] = {
      {0, 2, {10, 275}, {50, 150, 236}},
      {0, 4, {10, 275}, {50, 150, 236}},   // no filter of its own: bilinear
      {0, 10, {10, 275}, {60, 150, 226}},  // two stages blur the band edges a little
      {3, 2, {-1, -1}, {0, 150, 287}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.fitMode << " filter " << c.filter);
    ScriptedSource source(352, 288, 4, White, Quiet);
    TOrvoVCDEncObject encoder;
    _VID_ENC_SETTINGS s = encoder.settings;
    const auto out = dir / "fit.mpg";
    SetOutput(s, out);
    s.nFitMode = c.fitMode;
    s.nScaleFilter = c.filter;
    encoder.SetSettings(&s);
    encoder.SetSource(&source);
    ASSERT_TRUE(encoder.Encode());
    const auto luma = DecodedLuma(out, 3, 352, 288, dir);
    ASSERT_EQ(luma.size(), 352u * 288u);
    for (int row : c.blackRows)
      if (row >= 0) {
        EXPECT_NEAR(luma[row * 352 + 176], 16, 4) << row;
      }
    for (int row : c.whiteRows) EXPECT_NEAR(luma[row * 352 + 176], 234, 6) << row;
  }
}

// The decoded planes of frame `frame`: luma, then the two chroma planes.
std::vector<uint8_t> DecodedPlanes(const std::filesystem::path& file, int frame, const TempDir& dir) {
  const auto raw = dir / "planes.raw";
  testsupport::Run("ffmpeg -v error -y -i " + Quoted(file) + " -vf " +
                   ShellQuote("select=eq(n\\," + std::to_string(frame) + ")") +
                   " -frames:v 1 -pix_fmt yuv420p -f rawvideo " + Quoted(raw));
  return testsupport::ReadFileBytes(raw);
}

// A source whose 4:2:0 planes hold a colour no 32-bit frame can carry (luma
// 100 with Cb and Cr 240): it reaches the file only when the planes go to the
// engine as they are, both at the output size and fitted into it.
class OutOfGamutSource : public ScriptedSource {
 public:
  OutOfGamutSource() : ScriptedSource(352, 288, 4, White, Quiet) {
    luma_.assign(352 * 288, 100);
    chroma_.assign(176 * 144, 240);
  }
  bool GetPlanes(uint32_t index, tovik::PlanarPicture& picture) override {
    if (index >= nFrameCount) return false;
    picture.pPlane[0] = luma_.data();
    picture.pPlane[1] = picture.pPlane[2] = chroma_.data();
    picture.nPitch[0] = 352;
    picture.nPitch[1] = picture.nPitch[2] = 176;
    return true;
  }

 private:
  std::vector<uint8_t> luma_, chroma_;
};

TEST_F(MpegDriver, PlanesOfTheSourceSkipTheColourConversion) {
  for (const int fitMode : {3, 0}) {
    SCOPED_TRACE(testing::Message() << "mode " << fitMode);
    OutOfGamutSource source;
    TOrvoVCDEncObject encoder;
    _VID_ENC_SETTINGS s = encoder.settings;
    const auto out = dir / "planes.mpg";
    SetOutput(s, out);
    s.nFitMode = fitMode;
    encoder.SetSettings(&s);
    encoder.SetSource(&source);
    ASSERT_TRUE(encoder.Encode());
    const auto planes = DecodedPlanes(out, 3, dir);
    ASSERT_EQ(planes.size(), 352u * 288 * 3 / 2);
    const uint8_t* cb = planes.data() + 352 * 288;
    const uint8_t* cr = cb + 176 * 144;
    EXPECT_NEAR(planes[144 * 352 + 176], 100, 3);
    EXPECT_NEAR(cb[72 * 176 + 88], 240, 4);
    EXPECT_NEAR(cr[72 * 176 + 88], 240, 4);
    // Mode 0 leaves black bands above and below the picture.
    if (fitMode == 0) {
      EXPECT_NEAR(planes[10 * 352 + 176], 16, 3);
      EXPECT_NEAR(cb[5 * 176 + 88], 128, 4);
    }
  }
}

// Sound with a burst of a 2 kHz tone at the first sample of two frames; the
// frames in between deliver no sound or too much.
class MarkedSound {
 public:
  MarkedSound(double frameRate, std::vector<uint32_t> marks) : rate_(frameRate), marks_(std::move(marks)) {}
  std::optional<std::vector<int16_t>> operator()(uint32_t frame) const {
    if (frame >= 20 && frame < 25) return std::nullopt;  // silence
    const int64_t first = tovik::GroupSampleAt(frame, rate_);
    int64_t pairs = tovik::GroupSampleAt(frame + 1, rate_) - first;
    if (frame >= 25 && frame < 30) pairs = 2000;  // more than the frame's share
    std::vector<int16_t> values(pairs * 2, 0);
    for (uint32_t mark : marks_)
      if (mark == frame)
        for (int i = 0; i < 200; ++i) values[2 * i] = values[2 * i + 1] = static_cast<int16_t>(20000 * std::sin(i * 0.285));
    return values;
  }

 private:
  double rate_;
  std::vector<uint32_t> marks_;
};

// Index of the first sample at or after `from` louder than half the burst.
int64_t Onset(const std::vector<int16_t>& sound, int64_t from) {
  for (int64_t i = from; i < static_cast<int64_t>(sound.size()); ++i)
    if (std::abs(sound[i]) > 10000) return i;
  return -1;
}

TEST_F(MpegDriver, EachFrameCarriesExactlyItsShareOfSound) {
  // At 29.97 frames/s the shares alternate between 1471 and 1472 samples;
  // the distance between the two bursts must be the exact sum of the shares
  // of the frames between them, also after frames without sound or with too
  // much, and at 48 kHz for DVD.
  const double rate = 30000.0 / 1001;
  const uint32_t first = 10, second = 70;
  struct Case {
    const char* name;
    int type;
    int sampleRate;
  };
  for (const Case& c : {Case{"MPEG-1", 0, 44100}, Case{"DVD", 4, 48000}}) {
    SCOPED_TRACE(c.name);
    ScriptedSource source(176, 144, 80, [](uint32_t f, int, int) { return Bgr{uint8_t(f * 3), 90, 40}; },
                          MarkedSound(rate, {first, second}));
    source.dFrameRate = rate;
    std::unique_ptr<TOrvoMPEGEncObject> encoder;
    if (c.type == 0)
      encoder = std::make_unique<TOrvoMPEG1EncObject>();
    else
      encoder = std::make_unique<TOrvoDVDEncObject>();
    _VID_ENC_SETTINGS s = encoder->settings;
    const auto out = dir / "sync.mpg";
    SetOutput(s, out);
    s.nWidth = 176;
    s.nHeight = 144;
    s.nFrameRateIndex = 4;
    s.nFitMode = 3;
    encoder->SetSettings(&s);
    encoder->SetSource(&source);
    ASSERT_TRUE(encoder->Encode());
    EXPECT_TRUE(DecodesCleanly(out));
    EXPECT_EQ(CountVideoFrames(out), 80);

    const auto sound = DecodedSound(out, dir);
    const int64_t a = Onset(sound, 0);
    ASSERT_GE(a, 0);
    const int64_t b = Onset(sound, a + 1000);
    ASSERT_GT(b, a);
    const double expected = (second - first) / rate * c.sampleRate;
    EXPECT_NEAR(b - a, expected, 3);
    // And the sound lasts as long as the pictures (to the last Layer II frame).
    const double pictureSeconds = 80 / rate;
    EXPECT_NEAR(sound.size() / double(c.sampleRate), pictureSeconds, 1152.0 / c.sampleRate + 0.002);
  }
}

TEST_F(MpegDriver, StopRequestEndsWithAPlayableFile) {
  ScriptedSource source(176, 144, 40, White, Quiet);
  TOrvoMPEG1EncObject encoder;
  _VID_ENC_SETTINGS s = encoder.settings;
  const auto out = dir / "stopped.mpg";
  SetOutput(s, out);
  s.nWidth = 176;
  s.nHeight = 144;
  encoder.SetSettings(&s);
  encoder.SetSource(&source);
  encoder.pfnProgress = [](TOrvoVidEncObject* e, int32_t current, int32_t) {
    if (current == 6) e->bStopRequest = 1;
  };
  EXPECT_TRUE(encoder.Encode());
  EXPECT_TRUE(DecodesCleanly(out));
  EXPECT_EQ(CountVideoFrames(out), 7);
}

TEST_F(MpegDriver, VolumesSplitAtTheSizeLimit) {
  // Noise at a 20 Mbit/s MPEG-1 rate makes 1 MB within a couple of seconds;
  // the multiplex rate must carry it.
  auto noise = [](uint32_t f, int x, int y) {
    uint32_t h = (f * 73856093u) ^ (x * 19349663u) ^ (y * 83492791u);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return Bgr{uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16)};
  };
  const int frames = 60;
  ScriptedSource source(352, 288, frames, noise, Quiet);
  TOrvoMPEG1EncObject encoder;
  _VID_ENC_SETTINGS s = encoder.settings;
  const auto out = dir / "movie.mpg";
  SetOutput(s, out);
  s.nVolumeMode = 5;
  s.nVolumeSizeMB = 1;
  s.nVideoBitrate = 20000;
  s.nMaxVideoBitrate = 20000;
  s.nFitMode = 3;
  encoder.SetSettings(&s);
  encoder.SetSource(&source);
  ASSERT_TRUE(encoder.Encode());

  int total = 0, volumes = 0;
  for (int v = 1;; ++v) {
    const auto file = v == 1 ? out : dir / FormatMessage("movie_%02d.mpg", v);
    if (!std::filesystem::exists(file)) break;
    ++volumes;
    EXPECT_TRUE(DecodesCleanly(file)) << file;
    EXPECT_LT(std::filesystem::file_size(file), 1.3 * (1 << 20)) << file;
    const int count = CountVideoFrames(file);
    EXPECT_GT(count, 0) << file;
    total += count;
  }
  EXPECT_GE(volumes, 2);
  EXPECT_EQ(total, frames);
}

TEST_F(MpegDriver, ClipListChoosesTheSourceFrames) {
  // Source frame f is grey 20 + 6 f; the clips take frames 10-14 and 30-33.
  ScriptedSource source(176, 144, 40, [](uint32_t f, int, int) {
    const uint8_t grey = static_cast<uint8_t>(20 + 6 * f);
    return Bgr{grey, grey, grey};
  }, Quiet);
  TOrvoMPEG1EncObject encoder;
  _VID_ENC_SETTINGS s = encoder.settings;
  const auto out = dir / "clips.mpg";
  SetOutput(s, out);
  s.nWidth = 176;
  s.nHeight = 144;
  s.nFitMode = 3;
  encoder.SetSettings(&s);
  encoder.SetSource(&source);
  encoder.clips.Add(_CLIP_INFO{10, 15, 1, {}});
  encoder.clips.Add(_CLIP_INFO{30, 34, 1, {}});
  ASSERT_TRUE(encoder.Encode());
  ASSERT_EQ(CountVideoFrames(out), 9);
  const uint32_t sourceFrames[] = {10, 11, 12, 13, 14, 30, 31, 32, 33};
  for (int k : {0, 4, 5, 8}) {
    const auto luma = DecodedLuma(out, k, 176, 144, dir);
    ASSERT_EQ(luma.size(), 176u * 144u);
    // Studio range of the grey, as the colour conversion gives it.
    const int grey = 20 + 6 * sourceFrames[k];
    const int expected = (((32769 * grey) * 219 >> 8) + 16 * 32768 + 16384) >> 15;
    EXPECT_NEAR(luma[72 * 176 + 88], expected, 3) << "output frame " << k;
  }
}

}  // namespace
