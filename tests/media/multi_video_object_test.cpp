/*
 * Checks TOrvoMultiVideoObject against files made and read back by ffmpeg. The checks cover
 * properties, pictures compared by PSNR in bottom-up order, and per-frame sound that must join
 * into the decoded track, with frames read both in order and shuffled. Further tests cover picture
 * and sound staying together through a 25 frames/s group, flipping, doubling 8-bit mono 22 050 Hz
 * sound, an AVI with a handed-over rate, damaged and sound-only files, a pipe that cannot seek,
 * and decoded 4:2:0 planes handed on directly. Each test first requires the ffmpeg tools, and a
 * source is opened before it is prepared.
 */
#include "media/multi_video_object.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>

#include "../platform/ffmpeg/media_fixtures.h"
#include "sound_per_frame.h"
#include "media/open_video_source.h"
#include "media/video_group.h"
#include "platform/messages/scripted_backend.h"
#include "test_support.h"

namespace {

using mediafixtures::FixtureFiles;
using mediafixtures::MediaFixture;

// Searches the standard fixtures by name; an unknown name returns an empty fixture rather than
// failing here.
MediaFixture FixtureNamed(const std::string& name) {
  for (const auto& fixture : mediafixtures::StandardFixtures())
    if (fixture.name == name) return fixture;
  return {};
}

std::vector<char> FrameBytes(TOrvoMultiVideoObject& source, uint32_t index) {
  _bufferPtr<char> buffer;
  int32_t stride = 0;
  // A failed read gives an empty vector, so any comparison with a real frame fails visibly.
  if (!source.GetFrame(index, buffer, stride)) return {};
  // Four bytes per pixel with no row padding, which the copy below and the row arithmetic of the
  // callers rely on.
  EXPECT_EQ(stride, source.nWidth * 4);
  return std::vector<char>(buffer.Data(), buffer.Data() + static_cast<size_t>(stride) * source.nHeight);
}

// The sound of one frame as interleaved 16-bit stereo.
std::vector<int16_t> FrameSound(TOrvoMultiVideoObject& source, uint32_t index, bool& ok) {
  _bufferPtr<char> buffer;
  int32_t bytes = 0, samples = 0;
  ok = source.GetAudio(index, buffer, bytes, samples);
  if (!ok) return {};
  // Four bytes per sample frame: two channels of 16 bits.
  EXPECT_EQ(bytes, samples * 4);
  std::vector<int16_t> sound(static_cast<size_t>(samples) * 2);
  std::memcpy(sound.data(), buffer.Data(), static_cast<size_t>(bytes));
  return sound;
}

class MultiVideoObjectFiles : public ::testing::TestWithParam<MediaFixture> {
 protected:
  void SetUp() override {
    TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
    // The fixture file is made from the test parameter, and Prepare runs only after Open has
    // succeeded.
    file_ = FixtureFiles::Get().Make(GetParam());
    ASSERT_FALSE(file_.empty());
    ASSERT_TRUE(source_.Open(file_.c_str())) << "status " << source_.nStatus;
    ASSERT_TRUE(source_.Prepare()) << "status " << source_.nStatus;
  }
  std::filesystem::path file_;
  TOrvoMultiVideoObject source_;
};

TEST_P(MultiVideoObjectFiles, PropertiesAndPicturesMatchFfmpeg) {
  auto video = mediafixtures::ProbeStream(file_, "v:0");
  EXPECT_EQ(source_.nWidth, std::stoi(video["width"]));
  EXPECT_EQ(source_.nHeight, std::stoi(video["height"]));
  EXPECT_DOUBLE_EQ(source_.dFrameRate, mediafixtures::FractionValue(video["avg_frame_rate"]));
  // ffprobe's nb_read_frames counts the frames it actually decoded, so the frame count must match
  // it exactly.
  ASSERT_EQ(source_.nFrameCount, std::stoll(video["nb_read_frames"]));
  EXPECT_STREQ(source_.Path(), file_.c_str());

  // Our frames are bottom-up: row y is ffmpeg's row height - 1 - y.
  const auto reference = mediafixtures::ReferencePictures(file_, source_.nWidth, source_.nHeight);
  ASSERT_EQ(static_cast<int64_t>(reference.size()), source_.nFrameCount);
  const size_t rowBytes = static_cast<size_t>(source_.nWidth) * 4;
  auto check = [&](uint32_t index) {
    const auto frame = FrameBytes(source_, index);
    ASSERT_EQ(frame.size(), reference[index].size()) << "frame " << index;
    std::vector<uint8_t> upright(frame.size());
    for (int y = 0; y < source_.nHeight; ++y)
      std::memcpy(upright.data() + y * rowBytes, frame.data() + (source_.nHeight - 1 - y) * rowBytes, rowBytes);
    for (size_t i = 3; i < upright.size(); i += 4) ASSERT_EQ(upright[i], 0) << "fourth byte";
    // 40 dB allows small differences in colour conversion while catching a wrong or shifted frame.
    EXPECT_GE(mediafixtures::PicturePsnr(upright.data(), reference[index].data(), upright.size() / 4), 40.0)
        << "frame " << index;
  };
  // A first pass in order, then 12 indices shuffled with a fixed seed, so seeks in both directions
  // are exercised and a failure repeats.
  for (uint32_t index = 0; index < reference.size(); ++index) check(index);
  std::vector<uint32_t> order(reference.size());
  std::iota(order.begin(), order.end(), 0u);
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  order.resize(12);
  for (uint32_t index : order) check(index);

  // Past the end the last frame is delivered.
  const auto last = FrameBytes(source_, static_cast<uint32_t>(source_.nFrameCount - 1));
  // An index ten frames past the end still succeeds and gives the same bytes as the last frame.
  EXPECT_EQ(FrameBytes(source_, static_cast<uint32_t>(source_.nFrameCount + 10)), last);
}

TEST_P(MultiVideoObjectFiles, SoundOfEveryFrameJoinsIntoTheTrack) {
  _bufferPtr<char> buffer;
  int32_t bytes = 0, samples = 0;
  if (GetParam().audio.empty()) {
    // A fixture without sound opens with the no-audio status, and GetAudio refuses.
    EXPECT_EQ(source_.nStatus, tovik::kStatusNoAudio);
    EXPECT_FALSE(source_.GetAudio(0, buffer, bytes, samples));
    return;
  }
  ASSERT_TRUE(source_.bAudio);
  auto audio = mediafixtures::ProbeStream(file_, "a:0");
  const int trackRate = std::stoi(audio["sample_rate"]);
  // A 22 050 Hz track is delivered at twice its rate with each sample repeated, so nSampleRate
  // must be 44 100.
  const int repeat = trackRate == 22050 ? 2 : 1;
  EXPECT_EQ(source_.nSampleRate, trackRate * repeat);
  EXPECT_EQ(source_.nChannels, 2);
  EXPECT_EQ(source_.nBytesPerSample, 2);

  // Frame k holds the track's samples floor(k*R/F + 1/2) .. floor((k+1)*R/F + 1/2).
  std::vector<int16_t> joined;
  std::vector<std::vector<int16_t>> blocks;
  for (uint32_t index = 0; index < source_.nFrameCount; ++index) {
    bool ok = false;
    auto sound = FrameSound(source_, index, ok);
    // First sample and share of frame index, computed by hand at the track's rate; at 25 frames/s
    // and 44 100 Hz frame k starts at 1764k.
    const int64_t first = testsupport::HandFirstSample(source_.dFrameRate, trackRate, index);
    const int64_t share = testsupport::HandSamplesOfFrame(source_.dFrameRate, trackRate, index);
    // A frame may give no sound only when it starts at or past the end of the sound; an empty
    // block keeps the indices of blocks aligned with frame numbers.
    if (!ok) {
      EXPECT_GE(first, source_.nAudioSamples) << "only past the end of the sound, frame " << index;
      blocks.emplace_back();
      continue;
    }
    // The last frame with sound may be short, e.g. 1764 shared but 1000 left gives 1000, times
    // repeat.
    const int64_t expected = std::min(share, source_.nAudioSamples - first) * repeat;
    EXPECT_EQ(static_cast<int64_t>(sound.size()) / 2, expected) << "frame " << index;
    joined.insert(joined.end(), sound.begin(), sound.end());
    blocks.push_back(std::move(sound));
  }

  // ffmpeg's decode of the track at the track's rate, mono copied into both
  // channels and doubled for 22 050 Hz like ours.
  const int trackChannels = std::min(2, std::stoi(audio["channels"]));
  const auto track = mediafixtures::ReferenceSound(file_, trackChannels);
  std::vector<int16_t> reference;
  for (size_t i = 0; i + trackChannels <= track.size(); i += trackChannels)
    for (int copy = 0; copy < repeat; ++copy)
      reference.insert(reference.end(), {track[i], track[i + trackChannels - 1]});
  // The gap between the first decoded times of the video and audio streams, turned into samples at
  // our output rate, locates the joined sound within the reference.
  const double lead = mediafixtures::FirstDecodedSeconds(file_, "v:0") - mediafixtures::FirstDecodedSeconds(file_, "a:0");
  const int64_t offset = std::llround(lead * trackRate) * repeat;
  int64_t bestShift = 0;
  const auto comparison = mediafixtures::CompareWithReference(joined, reference, 2, offset,
                                                              (trackRate / 1000 + 1) * repeat, bestShift);
  // Most of the joined sound must actually have been compared, not only a small overlap.
  EXPECT_GT(comparison.samples, static_cast<int64_t>(joined.size()) * 9 / 10);
  if (GetParam().losslessAudio)
    EXPECT_EQ(comparison.maxDifference, 0);
  else
    EXPECT_GE(comparison.SignalToDifferenceDb(), 40.0);

  // Any frame in any order gives its own sound.
  std::vector<uint32_t> order(blocks.size());
  std::iota(order.begin(), order.end(), 0u);
  std::shuffle(order.begin(), order.end(), std::mt19937(9));
  for (uint32_t index : order) {
    bool ok = false;
    const auto sound = FrameSound(source_, index, ok);
    ASSERT_EQ(sound.size(), blocks[index].size()) << "frame " << index;
    mediafixtures::SoundComparison again;
    for (size_t i = 0; i < sound.size(); ++i) again.Add(blocks[index][i], sound[i]);
    if (GetParam().losslessAudio)
      EXPECT_EQ(again.maxDifference, 0) << "frame " << index;
    else
      EXPECT_GE(again.SignalToDifferenceDb(), 40.0) << "frame " << index;
  }
}

// One instance per standard fixture, named by FixtureTestName.
INSTANTIATE_TEST_SUITE_P(Formats, MultiVideoObjectFiles, ::testing::ValuesIn(mediafixtures::StandardFixtures()),
                         mediafixtures::FixtureTestName);

// A white picture and a 1 kHz tone both begin at second 1 of the source; read
// through a 25 frames/s group they must still begin together: the tone at
// 44 100 samples a second of the source's own frames (time-scaled with its
// pictures when its rate is not 25), within a millisecond.
TEST(MultiVideoObject, PictureAndSoundStayTogetherThroughTheGroup) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  const struct {
    const char* name;
    const char* rate;
    const char* encode;
  } cases[] = {
      {"sync.vob", "25", "-c:v mpeg2video -q:v 2 -g 12 -bf 2 -c:a mp2 -b:a 192k -f vob"},
      {"sync.mp4", "25", "-c:v libx264 -preset veryfast -g 20 -c:a aac -b:a 128k"},
      {"sync.ts", "30000/1001", "-c:v libx264 -preset veryfast -g 15 -c:a mp2 -b:a 192k -f mpegts"},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    const auto file = FixtureFiles::Get().Dir() / item.name;
    // A 160x120 picture, black for one second and then white, at the case's frame rate.
    const std::string video = std::string("color=c=black:s=160x120:r=") + item.rate +
                              ":d=3,drawbox=c=white:t=fill:enable='gte(t,1)'";
    // A 48 kHz tone at half amplitude that starts at second 1.
    const std::string audio = "aevalsrc='if(gte(t,1),0.5*sin(2*PI*1000*t),0)':s=48000:d=3";
    ASSERT_EQ(testsupport::Run("ffmpeg -v error -y -f lavfi -i " + testsupport::ShellQuote(video) + " -f lavfi -i " +
                               testsupport::ShellQuote(audio) + " -pix_fmt yuv420p " + item.encode + " " +
                               testsupport::ShellQuote(file.string()))
                  .exitCode,
              0);
    TOrvoVideoGroupObject group;
    group.nWidth = 160;
    group.nHeight = 120;
    group.dFrameRate = 25.0;
    // The group is given size and rate before Open, so the file is read through a 25 frames/s
    // output.
    ASSERT_TRUE(group.Open(file.c_str()));
    int64_t firstWhiteFrame = -1;
    std::vector<int16_t> sound;
    _bufferPtr<char> frame, block;
    int32_t stride = 0, bytes = 0, samples = 0;
    for (uint32_t index = 0; index < group.nFrameCount; ++index) {
      ASSERT_TRUE(group.GetFrame(index, frame, stride));
      // The green byte of a pixel in the middle above 128 marks the first white frame.
      if (firstWhiteFrame < 0 && static_cast<uint8_t>(frame[(60 * 160 + 80) * 4 + 1]) > 128) firstWhiteFrame = index;
      ASSERT_TRUE(group.GetAudio(index, block, bytes, samples)) << "frame " << index;
      const auto* values = reinterpret_cast<const int16_t*>(block.Data());
      sound.insert(sound.end(), values, values + 2 * samples);
    }
    size_t toneStart = 0;
    while (toneStart < sound.size() / 2 && std::abs(sound[2 * toneStart]) < 3000) ++toneStart;
    // In a 25 frames/s group both keep their time, whatever the file's rate.
    EXPECT_EQ(firstWhiteFrame, 25);
    // 45.1 samples is one millisecond at 44 100 Hz plus one sample.
    EXPECT_NEAR(static_cast<double>(toneStart), 44100.0, 44.1 + 1);
  }
}

TEST(MultiVideoObject, FlipTurnsEveryFrameUpsideDown) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  const auto file = FixtureFiles::Get().Make(FixtureNamed("h264_aac.mp4"));
  TOrvoMultiVideoObject upright, flipped;
  // Flip is set before Open and Prepare, so the flipped source is prepared with it.
  flipped.bFlip = 1;
  ASSERT_TRUE(upright.Open(file.c_str()) && upright.Prepare());
  ASSERT_TRUE(flipped.Open(file.c_str()) && flipped.Prepare());
  const size_t rowBytes = static_cast<size_t>(upright.nWidth) * 4;
  // Index 3 comes after 17, so a backward seek is checked too; row y of one frame must equal row
  // height - 1 - y of the other.
  for (uint32_t index : {0u, 17u, 3u}) {
    const auto a = FrameBytes(upright, index);
    const auto b = FrameBytes(flipped, index);
    ASSERT_EQ(a.size(), b.size());
    for (int y = 0; y < upright.nHeight; ++y)
      ASSERT_EQ(std::memcmp(a.data() + y * rowBytes, b.data() + (upright.nHeight - 1 - y) * rowBytes, rowBytes), 0)
          << "frame " << index << " row " << y;
  }
}

TEST(MultiVideoObject, EightBitMono22kHzTrackIsDoubledIntoSixteenBitStereo) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  const auto file = FixtureFiles::Get().Make(FixtureNamed("pcm_u8_mono_22k.mkv"));
  TOrvoMultiVideoObject source;
  ASSERT_TRUE(source.Open(file.c_str()) && source.Prepare());
  // 882 is the track's share per frame; doubled into stereo this gives 1764 sample frames of 4
  // bytes, 7056 bytes.
  EXPECT_EQ(source.nSamplesPerFrame, 882);
  _bufferPtr<char> buffer;
  int32_t bytes = 0, samples = 0;
  ASSERT_TRUE(source.GetAudio(1, buffer, bytes, samples));
  EXPECT_EQ(bytes, 7056);
  EXPECT_EQ(samples, 1764);
  // Each track sample (u8 around 128) fills both channels of two sample frames.
  const auto track = testsupport::Run("ffmpeg -v error -i " + testsupport::ShellQuote(file.string()) +
                                      " -map 0:a:0 -f u8 -acodec pcm_u8 -");
  const auto* out = reinterpret_cast<const int16_t*>(buffer.Data());
  for (int i = 0; i < 882; ++i) {
    // Frame 1 uses track bytes 882 to 1763; u8 is centred and scaled, e.g. 200 becomes 72 * 256 =
    // 18432.
    const int16_t expected = static_cast<int16_t>((static_cast<uint8_t>(track.output[882 + i]) - 128) * 256);
    // The four values are both channels of the two sample frames made from one track sample.
    for (int copy = 0; copy < 4; ++copy) ASSERT_EQ(out[4 * i + copy], expected) << "sample " << i;
  }
}

TEST(MultiVideoObject, AviWithAc3SoundOpensWithTheHandedOverRateAndFlip) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  const auto file = FixtureFiles::Get().Make(FixtureNamed("mpeg4_ac3.avi"));
  TOrvoMultiVideoObject source;
  // A rate set before Open is kept, and the AVI yields 50 frames at it.
  source.dFrameRate = 25.0;  // as the AVI source reported it
  source.bFlip = 1;
  ASSERT_TRUE(source.Open(file.c_str()));
  ASSERT_TRUE(source.Prepare());
  EXPECT_EQ(source.nFrameCount, 50);
  EXPECT_DOUBLE_EQ(source.dFrameRate, 25.0);
  EXPECT_TRUE(source.bAudio);

  // OpenVideoSource must choose a TOrvoMultiVideoObject for an mp4 file.
  std::unique_ptr<TOrvoVideoObject> opened(OpenVideoSource(FixtureFiles::Get().Make(FixtureNamed("h264_aac.mp4")).c_str()));
  ASSERT_TRUE(opened);
  EXPECT_NE(dynamic_cast<TOrvoMultiVideoObject*>(opened.get()), nullptr);
}

TEST(MultiVideoObject, BrokenFilesGiveAStatusAndNoCrash) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  const auto& dir = FixtureFiles::Get().Dir();
  const auto good = testsupport::ReadFileBytes(FixtureFiles::Get().Make(FixtureNamed("program_stream.vob")));
  std::mt19937 random(17);
  std::vector<uint8_t> noise(32 * 1024);
  // Random noise from a fixed seed, so a failing case repeats.
  for (auto& byte : noise) byte = static_cast<uint8_t>(random());
  std::vector<uint8_t> damaged = good;
  // Every 61st byte after the first 2048 is XORed with an odd value, so each touched byte changes.
  for (size_t i = 2048; i < damaged.size(); i += 61) damaged[i] ^= static_cast<uint8_t>(random() | 1);
  // A one-second sine wave with no picture, to reach the no-video status.
  testsupport::Run("ffmpeg -v error -y -f lavfi -i sine=duration=1 " + testsupport::ShellQuote((dir / "sound_only.wav").string()));

  struct Case {
    std::string name;
    std::vector<uint8_t> content;
    int32_t openStatus;  // status when Open fails
  };
  const std::vector<Case> cases = {
      {"empty.mpg", {}, tovik::kStatusCannotOpen},
      {"truncated.vob", std::vector<uint8_t>(good.begin(), good.begin() + 5000), tovik::kStatusCannotOpen},
      {"noise.mpg", noise, tovik::kStatusCannotOpen},
      {"damaged.vob", damaged, tovik::kStatusCannotOpen},
      {"sound_only.wav", {}, tovik::kStatusNoVideo},
  };
  ScriptedMessageBackend script;
  for (const auto& item : cases) {
    SCOPED_TRACE(item.name);
    // sound_only.wav was written by ffmpeg above and must not be overwritten with the case's empty
    // content.
    if (item.name != "sound_only.wav") testsupport::WriteFileBytes(dir / item.name, item.content);
    TOrvoMultiVideoObject source;
    if (!source.Open((dir / item.name).c_str())) {
      EXPECT_EQ(source.nStatus, item.openStatus);
      EXPECT_FALSE(source.IsOpen());
      continue;
    }
    // Whatever opens must prepare or refuse cleanly, and then answer every request.
    if (!source.Prepare()) {
      EXPECT_FALSE(source.IsOpen());
      continue;
    }
    _bufferPtr<char> buffer;
    int32_t stride = 0, bytes = 0, samples = 0;
    // Asks for frame 0, frame 7, one past the last frame and far past the end; the results are
    // ignored, and only the absence of a crash is checked.
    for (uint32_t index : {0u, 7u, static_cast<uint32_t>(source.nFrameCount), 100000u}) {
      source.GetFrame(index, buffer, stride);
      source.GetAudio(index, buffer, bytes, samples);
    }
  }
  TOrvoMultiVideoObject missing;
  // A file that does not exist must fail to open with the cannot-open status, and a later GetFrame
  // must fail.
  EXPECT_FALSE(missing.Open((dir / "missing.mpg").c_str()));
  EXPECT_EQ(missing.nStatus, tovik::kStatusCannotOpen);
  _bufferPtr<char> buffer;
  int32_t stride = 0;
  EXPECT_FALSE(missing.GetFrame(0, buffer, stride));
}

TEST(MultiVideoObject, AnUnseekableFileIsOpenedOnlyWhenTheUserAgrees) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  const auto file = FixtureFiles::Get().Make(FixtureNamed("video_only.y4m"));
  const auto pipe = FixtureFiles::Get().Dir() / "pipe.y4m";
  // A named pipe stands in for a file that cannot seek.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // Feeds the pipe once a reader has it, until that reader goes away.
  signal(SIGPIPE, SIG_IGN);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    int fd = -1;
    // Opening a FIFO for writing without blocking fails until a reader has it, so the writer
    // retries every 5 ms until stop is set.
    while (fd < 0 && !stop) {
      fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (fd < 0) return;
    // Clears O_NONBLOCK so each write waits for the reader instead of failing when the pipe is
    // full.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const auto bytes = testsupport::ReadFileBytes(file);
    for (size_t at = 0; at < bytes.size();) {
      const ssize_t written = write(fd, bytes.data() + at, bytes.size() - at);
      // An error or a zero-length write, e.g. after the reader closes, ends the feed.
      if (written <= 0) break;
      at += static_cast<size_t>(written);
    }
    close(fd);
  });
  ScriptedMessageBackend script;
  // Answers no to the seeking question, so Open must fail after showing it.
  script.QueueAnswer(false);
  TOrvoMultiVideoObject source;
  EXPECT_FALSE(source.Open(pipe.c_str()));
  ASSERT_FALSE(script.Shown().empty());
  const auto& question = script.Shown().back();
  EXPECT_EQ(question.text, "File indicates it does not support seeking, try anyway?");
  EXPECT_EQ(question.caption, "open file warning");
  EXPECT_EQ(question.kind, MessageKind::QuestionYesNo);
  // stop ends the retry loop when no reader ever opened the pipe, so join cannot hang there.
  stop = true;
  writer.join();
}

// A studio-range 4:2:0 file hands on its decoded planes as they are; a
// full-range one, or a picture to be turned upside down, does not.
TEST(MultiVideoObject, StudioRange420PicturesComeAsTheirOwnPlanes) {
  TOVIK_REQUIRE_TOOLS("ffmpeg");
  testsupport::TempDir dir;
  const struct {
    const char* format;
    bool flip;
    bool planar;
  } cases[] = {{"yuv420p", false, true}, {"yuv420p", true, false}, {"yuvj420p", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + (c.flip ? ", flipped" : ""));
    const auto file = dir / (std::string(c.format) + ".mkv");
    const auto raw = dir / "planes.raw";
    // testsrc2 at 25 frames/s for 0.2 s gives five 70x48 frames in an uncompressed file.
    const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc2=size=70x48:rate=25:duration=0.2 -pix_fmt " +
                             std::string(c.format) + " -c:v rawvideo ";
    ASSERT_EQ(testsupport::Run(make + testsupport::ShellQuote(file.string())).exitCode, 0);
    // ffmpeg decodes the file back to raw planes, which serve as the expected bytes.
    ASSERT_EQ(testsupport::Run("ffmpeg -v error -y -i " + testsupport::ShellQuote(file.string()) +
                               " -f rawvideo " + testsupport::ShellQuote(raw.string()))
                  .exitCode,
              0);
    const auto expected = testsupport::ReadFileBytes(raw);
    TOrvoMultiVideoObject source;
    ASSERT_TRUE(source.Open(file.c_str()));
    ASSERT_TRUE(source.Prepare());
    // Flip is set after Prepare, so GetPlanes has to check it on each call.
    source.bFlip = c.flip ? 1 : 0;
    tovik::PlanarPicture planes;
    ASSERT_EQ(source.GetPlanes(2, planes), c.planar);
    if (!c.planar) continue;
    // Frame 2 of the raw file: 70 x 48 luma, then 35 x 24 Cb and Cr.
    const size_t frameBytes = 70 * 48 + 2 * 35 * 24;
    // Frame 2 needs at least three whole frames in the raw file.
    ASSERT_GE(expected.size(), 3 * frameBytes);
    const uint8_t* frame = expected.data() + 2 * frameBytes;
    const int widths[3] = {70, 35, 35}, heights[3] = {48, 24, 24};
    size_t at = 0;
    // Compares each plane row by row through nPitch, so padding at the end of a row is never
    // compared.
    for (int p = 0; p < 3; ++p)
      for (int row = 0; row < heights[p]; ++row, at += widths[p])
        ASSERT_EQ(std::memcmp(planes.pPlane[p] + row * planes.nPitch[p], frame + at, widths[p]), 0)
            << "plane " << p << " row " << row;
  }
}

}  // namespace
