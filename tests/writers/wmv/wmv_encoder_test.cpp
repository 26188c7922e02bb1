// The Windows Media encoder judged by the peers: every profile gives an ASF
// file that ffprobe describes as the profile says and ffmpeg decodes without
// an error; pictures keep their time stamps, a source without sound gets
// silence of its length, and a stop still ends a playable file.
#include "writers/wmv/wmv_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../../media/fake_source.h"
#include "platform/messages/scripted_backend.h"
#include "test_support.h"
#include "writers/wmv/wmv_profiles.h"

namespace {

using testsupport::Run;
using testsupport::ShellQuote;

// rateIndex: 3 = 25 frames/s, 4 = 29.97.
_VID_ENC_SETTINGS JobSettings(const std::filesystem::path& output, int profile, int rateIndex, int type = 6) {
  // Starts from the encoder's default settings, so only type, profile, rate index and file name
  // differ from them.
  _VID_ENC_SETTINGS s{};
  TOrvoWMVEncObject preset;
  s = preset.settings;
  s.nOutputType = type;
  s.nWmvProfileIndex = profile;
  s.nFrameRateIndex = rateIndex;
  // snprintf cuts a long path to the buffer and always ends it with a terminator.
  std::snprintf(s.szOutputFile, sizeof s.szOutputFile, "%s", output.c_str());
  return s;
}

// The settings arrive by value; the encoder is handed a pointer to this copy, which lives until
// Encode returns.
bool Encode(_VID_ENC_SETTINGS s, TOrvoVideoObject& source, TOrvoWMVEncObject& encoder) {
  encoder.SetSettings(&s);
  encoder.SetSource(&source);
  return encoder.Encode();
}

// With nw=1 ffprobe prints bare key=value lines without section wrappers; an empty stream means no
// stream is selected.
std::string Probe(const std::filesystem::path& file, const std::string& entries, const std::string& stream = "") {
  return Run("ffprobe -v error " + (stream.empty() ? "" : "-select_streams " + stream + " ") + "-show_entries " +
             entries + " -of default=nw=1 " + ShellQuote(file.string()))
      .output;
}

// One pts_time per packet line, in seconds; atof turns a line it cannot read into 0.
std::vector<double> PacketTimes(const std::filesystem::path& file, const std::string& stream) {
  std::istringstream lines(Run("ffprobe -v error -select_streams " + stream +
                               " -show_entries packet=pts_time -of csv=p=0 " + ShellQuote(file.string()))
                               .output);
  std::vector<double> times;
  for (std::string line; std::getline(lines, line);) times.push_back(std::atof(line.c_str()));
  return times;
}

// -xerror stops at the first decode error and -v error prints only errors, so a clean decode means
// exit code 0 and no output at all.
void ExpectDecodesClean(const std::filesystem::path& file) {
  const auto decoded = Run("ffmpeg -nostdin -v error -xerror -i " + ShellQuote(file.string()) + " -f null -");
  EXPECT_EQ(decoded.exitCode, 0) << decoded.output;
  EXPECT_EQ(decoded.output, "");
}

TEST(WmvEncoder, EveryProfileWritesTheStreamsItNames) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  testsupport::TempDir dir;
  for (int32_t index = 0; index < WmvProfileCount(); ++index) {
    const _WMV_PROFILE& profile = *FindWmvProfile(index);
    SCOPED_TRACE(profile.szName);
    const auto output = dir / ("profile" + std::to_string(index) + ".wmv");
    FakeSource source(320, 240, 25);  // 1 s at 25 frames/s
    TOrvoWMVEncObject encoder;
    ASSERT_TRUE(Encode(JobSettings(output, index, 3), source, encoder));

    EXPECT_EQ(Probe(output, "format=format_name"), "format_name=asf\n");
    EXPECT_EQ(Probe(output, "stream=codec_name,width,height", "v:0"),
              "codec_name=wmv2\nwidth=" + std::to_string(profile.nWidth) +
                  "\nheight=" + std::to_string(profile.nHeight) + "\n");
    EXPECT_EQ(Probe(output, "stream=codec_name,sample_rate,channels", "a:0"),
              "codec_name=wmav2\nsample_rate=" + std::to_string(profile.nSampleRate) +
                  "\nchannels=" + std::to_string(profile.nChannels) + "\n");
    ExpectDecodesClean(output);
    // Above its frame-rate cap a profile keeps the first picture of each 1/cap s.
    const int pictures = profile.nFrameRateCap >= 25 ? 25 : 24 * profile.nFrameRateCap / 25 + 1;
    EXPECT_EQ(testsupport::CountVideoFrames(output), pictures);
  }
}

TEST(WmvEncoder, PicturesAreStampedAtTheirOwnTime) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  testsupport::TempDir dir;
  const struct {
    int rateIndex;
    double rate;
    int frame;
    double seconds;
  } cases[] = {{3, 25.0, 1, 0.040}, {3, 25.0, 2, 0.080}, {4, 30000.0 / 1001, 30, 1.001}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    const auto output = dir / "stamps.asf";
    FakeSource source(176, 144, 40, c.rate);
    TOrvoWMVEncObject encoder;
    ASSERT_TRUE(Encode(JobSettings(output, 3, c.rateIndex, 7), source, encoder));
    const std::vector<double> times = PacketTimes(output, "v:0");
    // All 40 source frames must come through as packets for these stamps to line up with frame
    // numbers.
    ASSERT_EQ(times.size(), 40u);
    EXPECT_DOUBLE_EQ(times[0], 0.0);
    EXPECT_NEAR(times[c.frame], c.seconds, 1e-9);
  }
}

TEST(WmvEncoder, ASourceWithoutSoundGetsSilenceOfItsLength) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  testsupport::TempDir dir;
  const auto output = dir / "silent.wmv";
  FakeSource source(176, 144, 300, 30000.0 / 1001);
  source.withSound = false;
  TOrvoWMVEncObject encoder;
  ASSERT_TRUE(Encode(JobSettings(output, 5, 4), source, encoder));
  const auto pcm = dir / "silent.pcm";
  ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v error -i " + ShellQuote(output.string()) + " -map 0:a -f s16le " +
                             ShellQuote(pcm.string()))
                .exitCode,
            0);
  const auto bytes = testsupport::ReadFileBytes(pcm);
  // 300 frames at 29.97 hold 441 441 stereo samples; the codec ends on a whole
  // frame of 2048 (rounding each frame up to 1472 samples would give 441 600).
  const int64_t samples = int64_t(bytes.size()) / 4;
  EXPECT_GE(samples, 441441);
  EXPECT_LT(samples, 441441 + 2048);
  // Every byte zero: the added sound is pure silence.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), int64_t(bytes.size()));
}

TEST(WmvEncoder, WithoutAProfileFailsAtOnceAndCreatesNoFile) {
  testsupport::TempDir dir;
  const auto output = dir / "none.wmv";
  FakeSource source(176, 144, 10);
  // -1 and the profile count sit just outside the valid indexes 0 to count-1.
  for (int profile : {-1, WmvProfileCount()}) {
    TOrvoWMVEncObject encoder;
    EXPECT_FALSE(Encode(JobSettings(output, profile, 3), source, encoder));
    EXPECT_EQ(source.framesRead, 0);
    EXPECT_FALSE(std::filesystem::exists(output));
  }
}

TEST(WmvEncoder, RunsIdleBeforeTheLoopAndAfterEveryFrameAndStopsOnRequest) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  testsupport::TempDir dir;
  const auto output = dir / "stopped.wmv";
  FakeSource source(176, 144, 100);
  TOrvoWMVEncObject encoder;
  // Static because the hooks are captureless lambdas, converted to plain function pointers, which
  // can reach only static data.
  static std::vector<std::string> calls;
  calls.clear();
  encoder.pfnProgress = [](TOrvoVidEncObject* e, int32_t current, int32_t) {
    calls.push_back("progress " + std::to_string(current));
    if (current == 9) e->bStopRequest = 1;  // as the thread's hook passes a stop on
  };
  encoder.pfnIdle = [](TOrvoVidEncObject*) { calls.push_back("idle"); };
  ASSERT_TRUE(Encode(JobSettings(output, 3, 3), source, encoder));
  // 21 calls: one idle before the loop, then a progress and an idle for each of frames 0 to 9; the
  // stop set at frame 9 ends the loop after that frame.
  ASSERT_EQ(calls.size(), 21u);
  EXPECT_EQ(calls[0], "idle");
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(calls[1 + 2 * i], "progress " + std::to_string(i));
    EXPECT_EQ(calls[2 + 2 * i], "idle");
  }
  ExpectDecodesClean(output);
  // The stopped file still plays and holds exactly the ten frames encoded before the stop.
  EXPECT_EQ(testsupport::CountVideoFrames(output), 10);
}

}  // namespace
