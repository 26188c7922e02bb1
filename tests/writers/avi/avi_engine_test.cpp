// The AVI engine's own rules, driven through its entry points with small
// frames: file and volume names, the settings-block check, the questions and
// refusals before any file is made, the MP3 stream format, and the WAV file's
// size limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/aligned_alloc.h"
#include "platform/avifile/avi_file.h"
#include "platform/avifile/little_endian.h"
#include "platform/messages/scripted_backend.h"
#include "test_support.h"
#include "writers/avi/avi_engine.h"
#include "writers/avi/lame_settings.h"
#include "writers/avi/wav_file.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kMJPG = 0x47504A4D;
constexpr int kW = 64, kH = 48;

bool Init(const fs::path& output, int32_t audioMode, void* state = nullptr, uint32_t handler = kMJPG,
          int32_t noPrompt = 1) {
  return AVIInitEnc(output.c_str(), kW, kH, 25.0, noPrompt, audioMode, 1, 0, 0, 1, kCompressorTypeVideo, handler,
                    state);
}

// n frames of grey with their 1764 pairs of sound.
bool Frames(int n) {
  std::vector<uint8_t> pixels(size_t(kW) * kH * 4, 128);
  std::vector<int16_t> sound(1764 * 2, 1000);
  for (int i = 0; i < n; ++i)
    if (!AVIEncodeFrame(pixels.data(), kW * 4, kW, kH, sound.data(), int32_t(sound.size()))) return false;
  return true;
}

TEST(AviEngine, VolumesAndTheWavFileTakeTheNamesOfTheFirst) {
  ScriptedMessageBackend messages;
  testsupport::TempDir dir;
  // A "." in a folder name is no extension.
  const fs::path folder = dir / "my.dir";
  fs::create_directory(folder);
  ASSERT_TRUE(Init(folder / "out", kAviAudioWav));
  ASSERT_TRUE(Frames(3));
  ASSERT_TRUE(AVINextVolume());
  ASSERT_TRUE(Frames(2));
  ASSERT_TRUE(AVINextVolume());
  ASSERT_TRUE(Frames(1));
  ASSERT_TRUE(AVIEndEnc());
  int frames = 0;
  for (const char* name : {"out.avi", "out_02.avi", "out_03.avi"}) {
    tovik::AviFile file;
    ASSERT_TRUE(file.Open((folder / name).string())) << name;
    frames += int(file.Stream(0).chunks.size());
    EXPECT_TRUE(file.Stream(0).chunks.front().bKeyFrame) << name;  // each volume plays on its own
  }
  EXPECT_EQ(frames, 6);
  const auto wav = testsupport::ReadFileBytes(folder / "out_02.wav");
  ASSERT_EQ(wav.size(), 44u + 2 * 1764 * 4);
  EXPECT_EQ(tovik::ReadLE32(&wav[40]), 2u * 1764 * 4);
  EXPECT_EQ(tovik::ReadLE32(&wav[4]), 2u * 1764 * 4 + 36);
  EXPECT_TRUE(fs::exists(folder / "out.wav"));
  EXPECT_TRUE(fs::exists(folder / "out_03.wav"));
  EXPECT_TRUE(messages.Shown().empty());
}

TEST(AviEngine, SettingsBlockOfAnotherCompressorAsksBeforeItsDefaults) {
  testsupport::TempDir dir;
  // A block of another size, and a block of the right size made for another compressor.
  void* wrongSize = AlignedAlloc(7);
  void* otherCompressor = AVINewCompressorState(tovik::DefaultCompressorOptions(0x44495658, 900));
  for (void* block : {wrongSize, otherCompressor}) {
    for (const bool yes : {false, true}) {
      ScriptedMessageBackend messages;
      messages.QueueAnswer(yes);
      EXPECT_EQ(Init(dir / "a.avi", kAviAudioNone, block), yes);
      ASSERT_EQ(messages.Shown().size(), 1u);
      EXPECT_EQ(messages.Shown()[0].kind, MessageKind::QuestionYesNo);
      EXPECT_EQ(messages.Shown()[0].caption, "Warning");
      EXPECT_EQ(messages.Shown()[0].text.rfind("Wrong settings block for AVI video codec.", 0), 0u);
      AVIEndEnc();
    }
  }
  AlignedFree(wrongSize);
  AlignedFree(otherCompressor);
}

TEST(AviEngine, RefusalsComeBeforeAnyFileIsMade) {
  testsupport::TempDir dir;
  struct Case {
    int32_t audioMode;
    uint32_t handler;
    const char* says;
  };
  const Case cases[] = {
      {kAviAudioCodec, kMJPG, "Audio codec not selected"},
      {kAviAudioNone, 0x12345678, "Video codec not selected"},
  };
  for (const Case& c : cases) {
    ScriptedMessageBackend messages;
    EXPECT_FALSE(Init(dir / "r.avi", c.audioMode, nullptr, c.handler));
    ASSERT_FALSE(messages.Texts(MessageKind::Error).empty());
    EXPECT_EQ(messages.Texts(MessageKind::Error)[0], c.says);
    EXPECT_FALSE(fs::exists(dir / "r.avi"));
  }
}

TEST(AviEngine, AnExistingFileIsReplacedOnlyWhenTheUserSaysYes) {
  testsupport::TempDir dir;
  testsupport::WriteFileBytes(dir / "keep.avi", {1, 2, 3});
  {
    ScriptedMessageBackend messages;
    messages.QueueAnswer(false);
    EXPECT_FALSE(Init(dir / "keep.avi", kAviAudioNone, nullptr, kMJPG, 0));
    EXPECT_EQ(fs::file_size(dir / "keep.avi"), 3u);
    ASSERT_EQ(messages.Shown().size(), 1u);
    EXPECT_EQ(messages.Shown()[0].text, (dir / "keep.avi").string() + " already exists Overwrite the file ?");
  }
  ScriptedMessageBackend messages;
  messages.QueueAnswer(true);
  ASSERT_TRUE(Init(dir / "keep.avi", kAviAudioNone, nullptr, kMJPG, 0));
  ASSERT_TRUE(Frames(1));
  AVIEndEnc();
  EXPECT_GT(fs::file_size(dir / "keep.avi"), 3u);
}

// The frame loop starts the next volume once the projected size passes the
// limit less 0.1 MB; with uncompressed 720 x 576 frames (1.19 MB each) a
// projection without room for the next frame lets a 5 MB volume reach 5.9 MB.
TEST(AviEngine, VolumeSizeCountsTheWholeFileAndRoomForTheNextFrame) {
  ScriptedMessageBackend messages;
  testsupport::TempDir dir;
  constexpr int w = 720, h = 576;
  constexpr double limitMB = 5;
  ASSERT_TRUE(AVIInitEnc((dir / "v.avi").c_str(), w, h, 25.0, 1, kAviAudioWav, 1, 0, 0, 1, kCompressorTypeVideo,
                         tovik::MakeFourCC('D', 'I', 'B', ' '), nullptr));
  std::vector<uint8_t> pixels(size_t(w) * h * 4, 128);
  std::vector<int16_t> sound(1764 * 2, 1000);
  double projected = 0;
  int frames = 0;
  for (; frames < 20 && projected <= limitMB - 0.1; ++frames) {
    ASSERT_TRUE(AVIEncodeFrame(pixels.data(), w * 4, w, h, sound.data(), int32_t(sound.size())));
    projected = AVIVolumeSizeMB();
  }
  AVIEndEnc();
  const double closed = double(fs::file_size(dir / "v.avi") + fs::file_size(dir / "v.wav")) / 1048576.0;
  EXPECT_GE(frames, 3);
  EXPECT_LE(closed, limitMB) << frames << " frames";
  EXPECT_GE(projected, closed);
  // ... by no more than the next frame and its sound, and the room an
  // OpenDML part's indexes and the closing take.
  EXPECT_LT(projected - closed, (w * h * 3 + 8 + 1764 * 4 + 64 * 1024) / 1048576.0);
}

TEST(Mp3Format, AverageRateAndBlockSizeFollowTheBitRate) {
  const _LAME_SETTINGS saved = LameGetSettings();
  struct Case {
    int bitrate;
    uint32_t averageBytes;
    uint16_t blockSize;
  };
  for (const Case& c : {Case{192, 24000, 626}, Case{128, 16000, 417}, Case{100, 12000, 326}}) {
    _LAME_SETTINGS s = saved;
    s.nLameBitrate = c.bitrate;
    LameSetSettings(s);
    tovik::Mp3Sound mp3;
    const auto format = mp3.Open() ? mp3.WaveFormat() : std::vector<uint8_t>{};
    mp3.Close();
    if (format.empty()) {
      // The set-up installs it: under CI its absence is a failure.
      const char* missing = "libmp3lame is not installed (Debian package libmp3lame0)";
      if (testsupport::UnderCi()) FAIL() << missing;
      GTEST_SKIP() << missing;
    }
    ASSERT_EQ(format.size(), 30u);
    EXPECT_EQ(tovik::ReadLE16(&format[0]), 0x55);
    EXPECT_EQ(tovik::ReadLE32(&format[8]), c.averageBytes) << c.bitrate;
    EXPECT_EQ(tovik::ReadLE16(&format[24]), c.blockSize) << c.bitrate;
  }
  LameSetSettings(saved);
}

// The RIFF size field is 32 bits and counts everything after itself: the
// header a written file shows, less the 8 bytes of "RIFF" and the field,
// plus the data may not pass 0xFFFFFFFF.
TEST(WavFile, RefusesToGrowPastWhatItsHeaderCanState) {
  testsupport::TempDir dir;
  const auto path = dir / "s.wav";
  tovik::WavFile wav;
  ASSERT_TRUE(wav.Create(path.string()));
  const std::vector<int16_t> values(1000, 7);
  ASSERT_TRUE(wav.Append(values.data(), int32_t(values.size())));
  ASSERT_TRUE(wav.Close());
  const auto bytes = testsupport::ReadFileBytes(path);
  ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  const uint64_t dataBytes = 2 * values.size();
  const uint64_t riffSize = tovik::ReadLE32(&bytes[4]);
  ASSERT_EQ(riffSize + 8, bytes.size());
  EXPECT_EQ(tovik::ReadLE32(&bytes[bytes.size() - dataBytes - 4]), dataBytes);
  const uint64_t overhead = riffSize - dataBytes;  // 36 for a plain PCM header
  const int32_t mostValues = int32_t((0xFFFFFFFFull - overhead) / 2);

  tovik::WavFile fresh;
  EXPECT_FALSE(fresh.WouldOverflow(0));
  EXPECT_FALSE(fresh.WouldOverflow(mostValues));
  EXPECT_TRUE(fresh.WouldOverflow(mostValues + 1));
  EXPECT_EQ(mostValues, 2147483629);
}

}  // namespace
