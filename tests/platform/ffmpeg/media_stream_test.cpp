/*
 * Parameterised tests open each standard fixture with MediaStream and compare its size, rate,
 * length, pictures and sound with what ffprobe and ffmpeg report for the same file. SetUp makes
 * the file once through FixtureFiles, probes its first video stream and opens a fresh MediaStream
 * for each test. Further tests join two program streams whose second part's stamps restart or
 * jump, and feed empty, truncated, random and damaged files. Those checks require that opening
 * fails with an error, or that every read returns without crashing.
 */
#include "platform/ffmpeg/media_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>

#include "media_fixtures.h"
#include "test_support.h"

namespace {

using mediafixtures::FixtureFiles;
using mediafixtures::MediaFixture;
using mediafixtures::SoundComparison;
using tovik::MediaStream;
using tovik::StreamReadResult;

// Start of frame index in ticks, multiplying before dividing so only the final division truncates;
// at rate 25/1, index 3 gives 3 * kTicksPerSecond / 25.
int64_t FrameTicks(int64_t index, const tovik::MediaRate& rate) {
  return index * tovik::kTicksPerSecond * rate.den / rate.num;
}

class MediaStreamFiles : public ::testing::TestWithParam<MediaFixture> {
 protected:
  // A fatal assertion here stops the test before its body, so no test runs on a file ffmpeg could
  // not make or MediaStream could not open.
  void SetUp() override {
    TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
    file_ = FixtureFiles::Get().Make(GetParam());
    ASSERT_FALSE(file_.empty()) << "ffmpeg could not make " << GetParam().name;
    // Holds ffprobe's key/value description of the first video stream; nb_read_frames comes from
    // -count_frames, a real count of decoded pictures.
    video_ = mediafixtures::ProbeStream(file_, "v:0");
    ASSERT_TRUE(stream_.Open(file_.string())) << stream_.LastError();
  }

  std::filesystem::path file_;
  mediafixtures::ProbedStream video_;
  MediaStream stream_;
};

TEST_P(MediaStreamFiles, ReportsSizeRateAndLengthLikeFfprobe) {
  EXPECT_EQ(stream_.Width(), std::stoi(video_["width"]));
  EXPECT_EQ(stream_.Height(), std::stoi(video_["height"]));
  ASSERT_TRUE(stream_.FrameRate().Known());
  EXPECT_NEAR(stream_.FrameRate().Value(), mediafixtures::FractionValue(video_["avg_frame_rate"]), 1e-9);
  // At 25 fps this is 400000; at 30000/1001 it is 333666.67, rounded to 333667.
  EXPECT_EQ(stream_.TimePerFrame(), std::llround(1e7 / stream_.FrameRate().Value()));
  EXPECT_TRUE(stream_.Seekable());
  // The pictures end one frame after the last one starts.
  const int64_t end = stream_.FindVideoEnd();
  const int64_t frames = std::stoll(video_["nb_read_frames"]);
  // The two-tick tolerance absorbs rounding between the stream's end and FrameTicks' truncated
  // integer arithmetic.
  EXPECT_NEAR(static_cast<double>(end), FrameTicks(frames, stream_.FrameRate()), 2.0);
  // A read starting exactly at the end must fail, while the last frame's own start must still
  // succeed.
  EXPECT_EQ(stream_.ReadFrame(end), StreamReadResult::Failed);
  EXPECT_EQ(stream_.ReadFrame(FrameTicks(frames - 1, stream_.FrameRate())), StreamReadResult::Ready);
}

TEST_P(MediaStreamFiles, PicturesMatchFfmpegInOrderAndInRandomOrder) {
  const auto reference = mediafixtures::ReferencePictures(file_, stream_.Width(), stream_.Height());
  // Equal counts let reference[i] stand for frame i in every check below.
  ASSERT_EQ(static_cast<int64_t>(reference.size()), std::stoll(video_["nb_read_frames"]));
  const auto rate = stream_.FrameRate();
  auto check = [&](size_t index) {
    ASSERT_EQ(stream_.ReadFrame(FrameTicks(index, rate)), StreamReadResult::Ready) << "frame " << index;
    const auto& surface = stream_.Surface();
    ASSERT_GE(surface.pitch, surface.width * 4);
    std::vector<uint8_t> picture(reference[index].size());
    // Rows are copied without the pitch padding, so the packed buffer lines up with ffmpeg's
    // packed bgr0 output.
    for (int y = 0; y < surface.height; ++y) {
      const uint8_t* row = surface.pixels + static_cast<size_t>(y) * surface.pitch;
      std::memcpy(picture.data() + static_cast<size_t>(y) * surface.width * 4, row, surface.width * 4);
      // PicturePsnr ignores the fourth byte, so its required zero is checked here.
      for (int x = 0; x < surface.width; ++x) ASSERT_EQ(row[x * 4 + 3], 0) << "fourth byte";
    }
    EXPECT_GE(mediafixtures::PicturePsnr(picture.data(), reference[index].data(), picture.size() / 4), 40.0)
        << "frame " << index;
  };
  for (size_t index = 0; index < reference.size(); ++index) check(index);
  std::vector<size_t> order(reference.size());
  std::iota(order.begin(), order.end(), 0);
  // The fixed seed keeps the shuffled order the same on every run; at most 20 random frames are
  // checked.
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  order.resize(std::min<size_t>(order.size(), 20));
  for (size_t index : order) check(index);
  // Reading on decodes ahead; skips forward, repeats and steps back in
  // between must neither lose nor reuse a picture decoded ahead.
  for (size_t index : {0, 1, 2, 3, 12, 13, 13, 5, 6, 7, 49, 20, 21, 22})
    if (index < reference.size()) check(index);
}

TEST_P(MediaStreamFiles, ReadingOnCostsOneDecodeAFrameAndAJumpOneSeek) {
  const auto rate = stream_.FrameRate();
  const int64_t frames = std::stoll(video_["nb_read_frames"]);
  // The counters are read only after FindVideoEnd and the first ReadFrame, so what those cost is
  // not counted against reading on.
  ASSERT_GT(stream_.FindVideoEnd(), 0);
  ASSERT_EQ(stream_.ReadFrame(0), StreamReadResult::Ready);
  const int64_t seeks = stream_.VideoSeekCount();
  const int64_t decoded = stream_.VideoDecodedFrameCount();
  for (int64_t index = 1; index < frames; ++index)
    ASSERT_EQ(stream_.ReadFrame(FrameTicks(index, rate)), StreamReadResult::Ready);
  EXPECT_EQ(stream_.VideoSeekCount(), seeks) << "reading on never seeks";
  // Fewer than frames decodes are allowed, since the loop makes frames - 1 reads after frame 0 was
  // already decoded.
  EXPECT_LE(stream_.VideoDecodedFrameCount() - decoded, frames) << "one decode a frame";
  // Asking for the same frame again costs nothing; a jump back costs one seek.
  const int64_t before = stream_.VideoDecodedFrameCount();
  ASSERT_EQ(stream_.ReadFrame(FrameTicks(frames - 1, rate)), StreamReadResult::Ready);
  // Asking again for the picture already shown must not decode anything.
  EXPECT_EQ(stream_.VideoDecodedFrameCount(), before);
  ASSERT_EQ(stream_.ReadFrame(FrameTicks(frames / 2, rate)), StreamReadResult::Ready);
  // Jumping back to the middle must cost exactly one seek beyond those counted before reading on.
  EXPECT_EQ(stream_.VideoSeekCount(), seeks + 1);
}

TEST_P(MediaStreamFiles, SoundMatchesFfmpegAndDoesNotDependOnReadingOrder) {
  // Fixtures made without an audio source must report no sound.
  if (GetParam().audio.empty()) {
    EXPECT_FALSE(stream_.HasAudio());
    return;
  }
  ASSERT_TRUE(stream_.HasAudio()) << stream_.AudioError();
  const auto audio = mediafixtures::ProbeStream(file_, "a:0");
  const auto& format = stream_.AudioFormat();
  EXPECT_EQ(format.sampleRate, std::stoi(audio.at("sample_rate")));
  // Channels are capped at two, so the 5.1 AC-3 fixture must come out as stereo.
  EXPECT_EQ(format.channels, std::min(2, std::stoi(audio.at("channels"))));
  const int channels = format.channels;
  const int blockAlign = format.BlockAlign();

  // Our position 0 is the first picture; ffmpeg's sound starts at the track's own start.
  const double videoStart = mediafixtures::FirstDecodedSeconds(file_, "v:0");
  const double audioStart = mediafixtures::FirstDecodedSeconds(file_, "a:0");
  // If the pictures start at 0.50 s and the sound at 0.48 s at 48 kHz, offset is 960, and
  // reference sample 960 lines up with our position 0.
  const int64_t offset = std::llround((videoStart - audioStart) * format.sampleRate);
  const auto reference = mediafixtures::ReferenceSound(file_, channels);
  const int64_t referenceFrames = static_cast<int64_t>(reference.size()) / channels;

  // Millisecond clocks (ASF, Matroska) place the sound within a millisecond.
  const int64_t clockSlack = format.sampleRate / 1000 + 1;
  const int64_t end = stream_.FindAudioEnd();
  // Our sound ends where ffmpeg's does, less the part before the first picture.
  EXPECT_NEAR(end, referenceFrames - offset, clockSlack);

  // Blocks of one frame's length, read front to back.
  const int32_t block = format.sampleRate / 25;
  std::vector<std::vector<uint8_t>> blocks;
  for (int64_t position = 0; position < end; position += block) {
    std::vector<uint8_t> data(static_cast<size_t>(block) * blockAlign);
    int32_t got = 0;
    ASSERT_EQ(stream_.ReadAudio(position, block, data.data(), got), StreamReadResult::Ready) << position;
    // Every block is full except the last, which stops at end.
    ASSERT_EQ(got, std::min<int64_t>(block, end - position));
    data.resize(static_cast<size_t>(got) * blockAlign);
    blocks.push_back(data);
  }
  int32_t none = 0;
  std::vector<uint8_t> scratch(static_cast<size_t>(block) * blockAlign);
  // A read starting at the end must fail, like ReadFrame at the video end.
  EXPECT_EQ(stream_.ReadAudio(end, block, scratch.data(), none), StreamReadResult::Failed);

  // Unsigned 8-bit samples are centred and scaled to 16 bits: 255 becomes 32512 and 0 becomes
  // -32768. Otherwise two bytes are read little-endian.
  auto sampleAt = [&](const std::vector<uint8_t>& data, int64_t frame, int channel) -> int {
    const size_t at = static_cast<size_t>(frame * channels + channel) * (format.bitsPerSample / 8);
    if (format.bitsPerSample == 8) return (data[at] - 128) * 256;
    return static_cast<int16_t>(data[at] | (data[at + 1] << 8));
  };
  // Lossless tracks must match exactly; lossy decoders carry noise generators
  // (AAC noise substitution, AC-3 dither) whose state depends on where decoding
  // began, so there the difference must stay far below the signal: a shift of
  // a single sample would bring it to about 20 dB.
  auto expectSame = [&](const SoundComparison& comparison, const std::string& what) {
    EXPECT_GT(comparison.samples, 0) << what;
    if (GetParam().losslessAudio)
      EXPECT_EQ(comparison.maxDifference, 0) << what;
    else
      EXPECT_GE(comparison.SignalToDifferenceDb(), 40.0) << what;
  };

  std::vector<int16_t> ours;
  // frame / block picks the block and frame % block the frame within it, flattening the blocks
  // back into one interleaved track.
  for (int64_t frame = 0; frame < end; ++frame)
    for (int channel = 0; channel < channels; ++channel)
      ours.push_back(static_cast<int16_t>(sampleAt(blocks[frame / block], frame % block, channel)));
  int64_t bestShift = 0;
  const SoundComparison withReference =
      mediafixtures::CompareWithReference(ours, reference, channels, offset, clockSlack, bestShift);
  // More than 90% of our samples must overlap the reference at the chosen shift, so a good score
  // cannot come from a short overlap.
  EXPECT_GT(withReference.samples, end * channels * 9 / 10);
  // The message reports how far the best shift lies from the offset ffprobe's timestamps
  // predicted.
  expectSame(withReference, "against ffmpeg's decode, " + std::to_string(bestShift - offset) + " samples off");

  // The same blocks asked for in a shuffled order.
  std::vector<size_t> order(blocks.size());
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), std::mt19937(11));
  for (size_t index : order) {
    int32_t got = 0;
    std::vector<uint8_t> data(static_cast<size_t>(block) * blockAlign);
    // Each block read again in shuffled order must match its front-to-back reading, so the decoded
    // sound does not depend on where decoding began.
    ASSERT_EQ(stream_.ReadAudio(static_cast<int64_t>(index) * block, block, data.data(), got),
              StreamReadResult::Ready);
    ASSERT_EQ(static_cast<size_t>(got) * blockAlign, blocks[index].size()) << "block " << index;
    SoundComparison withSequential;
    for (int32_t frame = 0; frame < got; ++frame)
      for (int channel = 0; channel < channels; ++channel)
        withSequential.Add(sampleAt(blocks[index], frame, channel), sampleAt(data, frame, channel));
    expectSame(withSequential, "block " + std::to_string(index) + " read out of order");
  }
}

// Test names follow the file names, such as program_stream.vob becoming program_stream_vob.
INSTANTIATE_TEST_SUITE_P(Formats, MediaStreamFiles, ::testing::ValuesIn(mediafixtures::StandardFixtures()),
                         mediafixtures::FixtureTestName);

// Two program streams joined end to end (VOB files put together with cat),
// the second one's stamps starting from 0 again or jumping far ahead: its
// pictures and sound follow the first one's on one clock, read in order and
// by jumps across the join.
class MediaStreamRestarts : public ::testing::TestWithParam<const char*> {};

TEST_P(MediaStreamRestarts, JoinedProgramStreamsFollowOneAnother) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  const auto& dir = FixtureFiles::Get().Dir();
  const std::string secondStamps = GetParam();
  // Each part is cut to 2 s, which at 25 fps gives the 50 pictures asserted below.
  const std::string encode = " -t 2 -pix_fmt yuv420p -c:v mpeg2video -q:v 2 -g 12 -bf 2 -c:a mp2 -b:a 192k -f vob ";
  const struct {
    const char* name;
    const char* pictures;
    int tone;
    std::string stamps;
  } parts[] = {{"restart1.vob", "testsrc2=size=160x120:rate=25", 440, ""},
               {"restart2.vob", "testsrc=size=160x120:rate=25", 660, secondStamps}};
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<std::vector<int16_t>> sounds;
  std::vector<int64_t> soundShifts;
  std::string cat = "cat";
  for (const auto& part : parts) {
    const auto file = dir / part.name;
    ASSERT_EQ(testsupport::Run("ffmpeg -v error -y -f lavfi -i " + std::string(part.pictures) +
                               " -f lavfi -i sine=frequency=" + std::to_string(part.tone) + ":sample_rate=48000" +
                               encode + part.stamps + " " + testsupport::ShellQuote(file.string()))
                  .exitCode,
              0);
    const auto reference = mediafixtures::ReferencePictures(file, 160, 120);
    ASSERT_EQ(reference.size(), 50u);
    pictures.insert(pictures.end(), reference.begin(), reference.end());
    sounds.push_back(mediafixtures::ReferenceSound(file, 1));
    // soundShifts keeps each part's own picture-to-sound offset in samples at 48 kHz, found the
    // same way as offset in the fixture tests.
    soundShifts.push_back(std::llround((mediafixtures::FirstDecodedSeconds(file, "v:0") -
                                        mediafixtures::FirstDecodedSeconds(file, "a:0")) *
                                       48000));
    cat += " " + testsupport::ShellQuote(file.string());
  }
  const auto joined = dir / "restarts.vob";
  // cat joins the two files byte for byte, so the second part's stamps appear unchanged after the
  // first's.
  ASSERT_EQ(testsupport::Run(cat + " > " + testsupport::ShellQuote(joined.string())).exitCode, 0);

  MediaStream stream;
  ASSERT_TRUE(stream.Open(joined.string())) << stream.LastError();
  // One stamp restart must be found at the join with either kind of second-part stamps.
  EXPECT_EQ(stream.StampRestarts(), 1u);
  const tovik::MediaRate rate{25, 1};
  // Both parts together hold 100 pictures of 25 fps, so the video ends at frame 100.
  EXPECT_NEAR(static_cast<double>(stream.FindVideoEnd()), FrameTicks(100, rate), 2.0);
  auto check = [&](size_t index) {
    ASSERT_EQ(stream.ReadFrame(FrameTicks(index, rate)), StreamReadResult::Ready) << "frame " << index;
    const auto& surface = stream.Surface();
    std::vector<uint8_t> picture(pictures[index].size());
    for (int y = 0; y < surface.height; ++y)
      std::memcpy(picture.data() + static_cast<size_t>(y) * surface.width * 4,
                  surface.pixels + static_cast<size_t>(y) * surface.pitch, surface.width * 4);
    EXPECT_GE(mediafixtures::PicturePsnr(picture.data(), pictures[index].data(), picture.size() / 4), 40.0)
        << "frame " << index;
  };
  for (size_t index = 0; index < pictures.size(); ++index) check(index);
  // Frames 49, 50 and 51 sit on either side of the join, read after jumps from both directions.
  for (size_t index : {75, 10, 49, 50, 51, 50, 49, 99, 0, 62}) check(index);

  // The sound: part 2's track starts where part 2's pictures start.
  ASSERT_TRUE(stream.HasAudio());
  const int64_t end = stream.FindAudioEnd();
  // Two 2 s parts give 192000 samples, allowed 50 ms either way.
  EXPECT_NEAR(end, 4 * 48000, 48000 / 20);
  const int channels = stream.AudioFormat().channels;
  // Returns only the first channel of each frame, to compare with the mono reference decoded by
  // ReferenceSound(file, 1).
  auto soundFrom = [&](int64_t position, int64_t count) {
    std::vector<int16_t> samples(static_cast<size_t>(count * channels));
    int32_t got = 0;
    EXPECT_EQ(stream.ReadAudio(position, static_cast<int32_t>(count),
                               reinterpret_cast<uint8_t*>(samples.data()), got),
              StreamReadResult::Ready);
    samples.resize(static_cast<size_t>(got * channels));
    std::vector<int16_t> left;
    for (size_t i = 0; i < samples.size(); i += channels) left.push_back(samples[i]);
    return left;
  };
  // Read by a jump into part 2, then from the start on across the join. Part
  // 1's last sound frame reaches past its pictures into part 2's first 50 ms.
  const int64_t from = 2 * 48000 + 48000 / 20;
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "jump" : "in order");
    // The in-order pass first reads everything before from, so the read of part 2 continues on
    // from part 1.
    if (pass == 1) soundFrom(0, from);
    const std::vector<int16_t> second = soundFrom(from, end - from);
    int64_t bestShift = 0;
    // Reading starts 2400 samples into part 2, so that many are added to part 2's own offset; the
    // slack of 48 is one millisecond at 48 kHz.
    const int64_t shift = soundShifts[1] + 48000 / 20;
    const auto comparison = mediafixtures::CompareWithReference(second, sounds[1], 1, shift, 48, bestShift);
    // At least 86400 samples, 1.8 s of part 2's 2 s, must overlap the reference.
    EXPECT_GT(comparison.samples, 48000 * 18 / 10);
    EXPECT_GE(comparison.SignalToDifferenceDb(), 40.0) << bestShift - shift << " samples off";
  }
}

INSTANTIATE_TEST_SUITE_P(SecondPart, MediaStreamRestarts, ::testing::Values("", "-output_ts_offset 100"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           // An empty stamp option names the case FromZeroAgain and the offset one
                           // JumpingAhead.
                           return std::string(*info.param ? "JumpingAhead" : "FromZeroAgain");
                         });

TEST(MediaStreamMalformed, RefusesOrFailsCleanlyOnBrokenFiles) {
  TOVIK_REQUIRE_TOOLS("ffmpeg");
  const auto& dir = FixtureFiles::Get().Dir();
  // The broken cases are built from the first standard fixture, the program stream.
  const auto good = FixtureFiles::Get().Make(mediafixtures::StandardFixtures()[0]);
  ASSERT_FALSE(good.empty());
  const auto bytes = testsupport::ReadFileBytes(good);

  std::mt19937 random(3);
  std::vector<uint8_t> noise(64 * 1024);
  for (auto& byte : noise) byte = static_cast<uint8_t>(random());
  std::vector<uint8_t> damaged = bytes;
  // Every 97th byte from offset 4096 on is replaced, leaving the first 4096 bytes as ffmpeg made
  // them.
  for (size_t i = 4096; i < damaged.size(); i += 97) damaged[i] = static_cast<uint8_t>(random());

  const std::vector<std::pair<std::string, std::vector<uint8_t>>> cases = {
      {"empty.mpg", {}},
      {"truncated.vob", std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 6000))},
      {"noise.mpg", noise},
      {"damaged.vob", damaged},
  };
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    testsupport::WriteFileBytes(dir / name, content);
    MediaStream stream;
    // A refused file must say why, and ReadFrame on a stream that never opened must return Failed.
    if (!stream.Open((dir / name).string())) {
      EXPECT_FALSE(stream.LastError().empty());
      EXPECT_EQ(stream.ReadFrame(0), StreamReadResult::Failed);
      continue;
    }
    // Whatever opens must answer every request without crashing.
    const int64_t end = stream.FindVideoEnd();
    // Reads at the start, the middle, the end and a second past it exercise both in-range requests
    // and requests past the end.
    for (int64_t ticks : {int64_t{0}, end / 2, end, end + tovik::kTicksPerSecond}) stream.ReadFrame(ticks);
    if (stream.HasAudio()) {
      std::vector<uint8_t> data(4096 * 4);
      int32_t got = 0;
      stream.FindAudioEnd();
      stream.ReadAudio(0, 4096, data.data(), got);
      // A position of 1000000 sample frames lies far past the sound of any of these files.
      stream.ReadAudio(1000000, 4096, data.data(), got);
    }
  }
  MediaStream missing;
  // A path with no file behind it must be refused.
  EXPECT_FALSE(missing.Open((dir / "no such file.mpg").string()));
}

}  // namespace
