#pragma once
// AVI files made by ffmpeg at test time, and ffmpeg's own decode of them to
// compare with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace avifixtures {

// Writes dir/name with ffmpeg from lavfi sources; extra holds the codec options.
inline std::filesystem::path MakeAvi(const testsupport::TempDir& dir, const std::string& name,
                                     const std::string& inputs, const std::string& extra) {
  const auto path = dir / name;
  const auto result = testsupport::Run("ffmpeg -nostdin -v error -y " + inputs + " " + extra + " " +
                                       testsupport::ShellQuote(path.string()));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return path;
}

// lavfi inputs: a moving test picture and a 440 Hz tone.
inline std::string Inputs(const std::string& size, const std::string& rate, double seconds, int sampleRate = 44100,
                          double soundSeconds = -1) {
  if (soundSeconds < 0) soundSeconds = seconds;
  return "-f lavfi -i testsrc2=size=" + size + ":rate=" + rate + ":duration=" + std::to_string(seconds) +
         " -f lavfi -i sine=frequency=440:sample_rate=" + std::to_string(sampleRate) +
         ":duration=" + std::to_string(soundSeconds);
}

// ffmpeg's decode of the pictures as 32-bit frames, top row first.
inline std::vector<uint8_t> ReferencePictures(const testsupport::TempDir& dir, const std::filesystem::path& file) {
  const auto raw = dir / (file.stem().string() + ".bgr0");
  const auto result = testsupport::Run("ffmpeg -nostdin -v error -y -i " + testsupport::ShellQuote(file.string()) +
                                       " -map 0:v -f rawvideo -pix_fmt bgr0 " + testsupport::ShellQuote(raw.string()));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return testsupport::ReadFileBytes(raw);
}

// ffmpeg's decode of the sound in the given raw format (e.g. "-f s16le").
inline std::vector<uint8_t> ReferenceSound(const testsupport::TempDir& dir, const std::filesystem::path& file,
                                           const std::string& format) {
  const auto raw = dir / (file.stem().string() + ".pcm");
  const auto result = testsupport::Run("ffmpeg -nostdin -v error -y -i " + testsupport::ShellQuote(file.string()) +
                                       " -map 0:a " + format + " " + testsupport::ShellQuote(raw.string()));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return testsupport::ReadFileBytes(raw);
}

// PSNR over blue, green and red of a bottom-up frame against a top-down one.
inline double FramePsnr(const uint8_t* bottomUp, const uint8_t* topDown, int width, int height) {
  double squared = 0;
  for (int row = 0; row < height; ++row) {
    const uint8_t* a = bottomUp + static_cast<size_t>(row) * width * 4;
    const uint8_t* b = topDown + static_cast<size_t>(height - 1 - row) * width * 4;
    for (int i = 0; i < width * 4; ++i) {
      if (i % 4 == 3) continue;
      const double d = a[i] - b[i];
      squared += d * d;
    }
  }
  const double mse = squared / (3.0 * width * height);
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Fields of ffprobe's first video stream: "width", "height", "r_frame_rate", "nb_frames"...
inline std::string Probe(const std::filesystem::path& file, const std::string& field) {
  const auto result = testsupport::Run("ffprobe -v error -select_streams v:0 -show_entries stream=" + field +
                                       " -of default=nw=1:nk=1 " + testsupport::ShellQuote(file.string()));
  std::string value = result.output;
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  return value;
}

}  // namespace avifixtures
