#pragma once
// Small media files made by ffmpeg from its lavfi sources at test time, and
// ffmpeg's own decode of them as the reference to compare with. Header-only:
// the media-stream layer's tests and the media-stream source's tests share it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace mediafixtures {

struct MediaFixture {
  std::string name;       // also the file name
  std::string videoRate;  // lavfi rate, e.g. "25" or "30000/1001"
  std::string audio;      // lavfi audio source, empty for none
  std::string encode;     // ffmpeg output options
  bool losslessAudio = false;
};

inline void PrintTo(const MediaFixture& fixture, std::ostream* out) { *out << fixture.name; }

// The name of a test over one fixture: its file name with '_' for '.'.
inline std::string FixtureTestName(const testing::TestParamInfo<MediaFixture>& info) {
  std::string name = info.param.name;
  std::replace(name.begin(), name.end(), '.', '_');
  return name;
}

// Two different tones left and right, 2 s at 44.1 kHz.
inline std::string StereoTones(int rate = 44100) {
  return "aevalsrc=0.5*sin(440*2*PI*t)|0.4*sin(660*2*PI*t):s=" + std::to_string(rate) + ":d=2";
}

inline std::vector<MediaFixture> StandardFixtures() {
  return {
      {"program_stream.vob", "25", StereoTones(),
       "-c:v mpeg2video -q:v 2 -g 12 -bf 2 -c:a mp2 -b:a 192k -f vob", false},
      {"transport_stream.ts", "30000/1001", StereoTones(48000),
       "-c:v libx264 -preset veryfast -g 15 -c:a mp2 -b:a 192k -f mpegts", false},
      {"h264_aac.mp4", "25", StereoTones(), "-c:v libx264 -preset veryfast -g 20 -c:a aac -b:a 128k", false},
      {"wmv2_wma2.asf", "25", StereoTones(), "-c:v wmv2 -q:v 3 -g 12 -c:a wmav2 -b:a 128k -f asf", false},
      {"h264_pcm.mkv", "25", StereoTones(), "-c:v libx264 -preset veryfast -g 10 -c:a pcm_s16le", true},
      {"mpeg4_ac3.avi", "25", StereoTones(), "-c:v mpeg4 -q:v 2 -g 12 -c:a ac3 -b:a 192k", false},
      {"pcm_u8_mono_22k.mkv", "25", "sine=frequency=300:sample_rate=22050:duration=2",
       "-c:v mpeg4 -q:v 2 -c:a pcm_u8", true},
      {"surround_ac3.mkv", "25",
       "aevalsrc=0.3*sin(440*2*PI*t)|0.3*sin(550*2*PI*t)|0.3*sin(660*2*PI*t)|0.1*sin(50*2*PI*t)|"
       "0.3*sin(770*2*PI*t)|0.3*sin(880*2*PI*t):s=48000:d=2:c=5.1",
       "-c:v mpeg4 -q:v 2 -c:a ac3 -b:a 384k", false},
      {"video_only.y4m", "25", "", "-f yuv4mpegpipe", false},
      {"elementary_stream.m2v", "25", "", "-c:v mpeg2video -q:v 3 -g 12 -bf 2 -f mpeg2video", false},
  };
}

// ffmpeg makes the fixture files and ffprobe describes them.
inline bool MakeMediaFile(const std::filesystem::path& file, const MediaFixture& fixture) {
  std::string command = "ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=" + fixture.videoRate +
                        ":duration=2";
  if (!fixture.audio.empty()) command += " -f lavfi -i " + testsupport::ShellQuote(fixture.audio);
  command += " -pix_fmt yuv420p " + fixture.encode + " " + testsupport::ShellQuote(file.string());
  return testsupport::Run(command).exitCode == 0;
}

// The fixture files of one test program, made once on first use in one
// temporary folder that lives as long as the program.
class FixtureFiles {
 public:
  static FixtureFiles& Get() {
    static FixtureFiles files;
    return files;
  }
  // The fixture's file, made now if it is not there yet; empty if ffmpeg failed.
  std::filesystem::path Make(const MediaFixture& fixture) {
    const auto file = dir_ / fixture.name;
    if (!std::filesystem::exists(file) && !MakeMediaFile(file, fixture)) return {};
    return file;
  }
  const testsupport::TempDir& Dir() const { return dir_; }

 private:
  testsupport::TempDir dir_;
};

// One stream as ffprobe describes it: key=value pairs.
using ProbedStream = std::map<std::string, std::string>;

inline ProbedStream ProbeStream(const std::filesystem::path& file, const std::string& selector) {
  const auto result = testsupport::Run(
      "ffprobe -v error -count_frames -select_streams " + selector +
      " -show_entries stream=width,height,avg_frame_rate,nb_read_frames,start_pts,time_base,sample_rate,channels"
      " -of default=nw=1 " +
      testsupport::ShellQuote(file.string()));
  ProbedStream values;
  std::istringstream lines(result.output);
  std::string line;
  while (std::getline(lines, line)) {
    const auto equals = line.find('=');
    if (equals != std::string::npos && !values.count(line.substr(0, equals)))
      values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

// "a/b" as a double.
inline double FractionValue(const std::string& text) {
  const auto slash = text.find('/');
  if (slash == std::string::npos) return std::stod(text);
  return std::stod(text.substr(0, slash)) / std::stod(text.substr(slash + 1));
}

// Time of the first picture or sound frame ffmpeg decodes from a stream, in
// seconds: where ffmpeg's own decode of that stream begins.
inline double FirstDecodedSeconds(const std::filesystem::path& file, const std::string& selector) {
  const auto result = testsupport::Run("ffprobe -v error -select_streams " + selector +
                                       " -show_frames -read_intervals %+#8 -show_entries frame=best_effort_timestamp_time"
                                       " -of default=nw=1:nk=1 " +
                                       testsupport::ShellQuote(file.string()));
  try {
    return std::stod(result.output);
  } catch (...) {
    return 0.0;
  }
}

// ffmpeg's decode of every picture, 32-bit blue/green/red/x, top row first.
inline std::vector<std::vector<uint8_t>> ReferencePictures(const std::filesystem::path& file, int width,
                                                           int height) {
  const auto raw = file.string() + ".ref.bgr0";
  testsupport::Run("ffmpeg -v error -y -i " + testsupport::ShellQuote(file.string()) +
                   " -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt bgr0 " + testsupport::ShellQuote(raw));
  const auto bytes = testsupport::ReadFileBytes(raw);
  std::vector<std::vector<uint8_t>> pictures;
  const size_t size = static_cast<size_t>(width) * height * 4;
  for (size_t at = 0; at + size <= bytes.size(); at += size)
    pictures.emplace_back(bytes.begin() + at, bytes.begin() + at + size);
  return pictures;
}

// ffmpeg's decode of the sound as interleaved 16-bit samples of `channels` channels.
inline std::vector<int16_t> ReferenceSound(const std::filesystem::path& file, int channels) {
  const auto raw = file.string() + ".ref.s16";
  testsupport::Run("ffmpeg -v error -y -i " + testsupport::ShellQuote(file.string()) + " -map 0:a:0 -ac " +
                   std::to_string(channels) + " -f s16le -acodec pcm_s16le " + testsupport::ShellQuote(raw));
  const auto bytes = testsupport::ReadFileBytes(raw);
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return samples;
}

// PSNR in dB over the blue, green and red bytes of two 32-bit pictures laid
// out alike (fourth bytes ignored); 99 for identical pictures.
inline double PicturePsnr(const uint8_t* a, const uint8_t* b, size_t pixels) {
  double squared = 0;
  for (size_t i = 0; i < pixels; ++i)
    for (int c = 0; c < 3; ++c) {
      const double d = static_cast<double>(a[i * 4 + c]) - b[i * 4 + c];
      squared += d * d;
    }
  if (squared == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * 3.0 * pixels / squared);
}

// Differences between two renderings of the same sound.
struct SoundComparison {
  int64_t samples = 0;
  int maxDifference = 0;
  double signalEnergy = 0;
  double differenceEnergy = 0;
  void Add(int expected, int actual) {
    ++samples;
    maxDifference = std::max(maxDifference, std::abs(expected - actual));
    signalEnergy += static_cast<double>(expected) * expected;
    differenceEnergy += static_cast<double>(expected - actual) * (expected - actual);
  }
  double SignalToDifferenceDb() const {
    return differenceEnergy == 0 ? 99.0 : 10.0 * std::log10(signalEnergy / differenceEnergy);
  }
};

// Compares our interleaved sound (position 0 = first picture) with ffmpeg's
// decode of the track, whose sample 0 is our sample -shift. Millisecond
// clocks place a track only within a millisecond, so the best shift within
// slack of the expected one is taken; bestShift receives it.
inline SoundComparison CompareWithReference(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference,
                                            int channels, int64_t expectedShift, int64_t slack, int64_t& bestShift) {
  const int64_t ourFrames = static_cast<int64_t>(ours.size()) / channels;
  const int64_t referenceFrames = static_cast<int64_t>(reference.size()) / channels;
  auto compare = [&](int64_t shift) {
    SoundComparison comparison;
    for (int64_t frame = std::max<int64_t>(0, -shift); frame < ourFrames && frame + shift < referenceFrames; ++frame)
      for (int channel = 0; channel < channels; ++channel)
        comparison.Add(reference[(frame + shift) * channels + channel], ours[frame * channels + channel]);
    return comparison;
  };
  bestShift = expectedShift;
  SoundComparison best = compare(expectedShift);
  for (int64_t shift = expectedShift - slack; shift <= expectedShift + slack; ++shift) {
    SoundComparison candidate = compare(shift);
    if (candidate.differenceEnergy < best.differenceEnergy) {
      best = candidate;
      bestShift = shift;
    }
  }
  return best;
}

}  // namespace mediafixtures
