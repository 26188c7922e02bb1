// Our Layer II streams checked by independent decoders (ffmpeg, mpg123) and
// compared with ffmpeg's own mp2 encoder.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "layer2_test_signals.h"
#include "platform/messages/scripted_backend.h"
#include "test_support.h"

namespace {

using layer2test::DecodeWithFfmpeg;
using layer2test::Encode;
using layer2test::Pcm;
using testsupport::ShellQuote;
using testsupport::TempDir;

constexpr int kDecoderDelay = 481;  // analysis plus synthesis filter bank, in sample pairs

void WritePcm(const std::filesystem::path& file, const Pcm& pcm) {
  std::vector<uint8_t> bytes(2 * pcm.size());
  for (size_t i = 0; i < pcm.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(pcm[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>((pcm[i] >> 8) & 0xFF);
  }
  testsupport::WriteFileBytes(file, bytes);
}

double RmsDb(const Pcm& pcm, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(pcm[i]) * pcm[i];
  return 10.0 * std::log10(sum / static_cast<double>(to - from));
}

class Layer2PeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOVIK_REQUIRE_TOOLS("ffmpeg", "mpg123");
  }
  ScriptedMessageBackend messages;
  TempDir dir;
};

TEST_F(Layer2PeerTest, EveryStereoBitrateDecodesCleanly) {
  // Layer II allows these bit rates in stereo (32, 48, 56 and 80 kbit/s are mono only).
  const int bitrates[] = {64, 96, 112, 128, 160, 192, 224, 256, 320, 384};
  for (int rate : {44100, 48000, 32000}) {
    const Pcm input = layer2test::MusicLike(rate * 6 / 10, rate, 11);
    const size_t frames = (input.size() / 2 + 1151) / 1152;
    for (int kbps : bitrates) {
      SCOPED_TRACE(std::to_string(kbps) + " kbit/s at " + std::to_string(rate) + " Hz");
      const auto encoded = Encode(input, kbps, rate);
      ASSERT_EQ(encoded.units.size(), frames);
      const auto file = dir / ("s" + std::to_string(rate) + "_" + std::to_string(kbps) + ".mp2");
      testsupport::WriteFileBytes(file, encoded.stream);

      std::string errors;
      const Pcm decoded = DecodeWithFfmpeg(file, errors);
      EXPECT_EQ(errors, "");
      EXPECT_EQ(decoded.size(), 2 * 1152 * frames);

      const auto mpg123 = testsupport::Run("mpg123 -q -s " + ShellQuote(file.string()) + " > " + ShellQuote(file.string() + ".raw"));
      EXPECT_EQ(mpg123.exitCode, 0);
      EXPECT_EQ(mpg123.output, "");
      EXPECT_EQ(std::filesystem::file_size(file.string() + ".raw"), 2 * 2 * 1152 * frames);

      // Every rate should carry the signal, the low ones with more noise.
      const Pcm aligned(decoded.begin() + 2 * kDecoderDelay, decoded.end());
      EXPECT_GT(layer2test::AlignedSnrDb(input, aligned, 0), kbps >= 192 ? 20.0 : 8.0);
    }
  }
}

TEST_F(Layer2PeerTest, ToneComesBackAtItsLevelAndFrequency) {
  constexpr int kRate = 44100;
  const Pcm input = layer2test::Tone(1000.0, std::pow(10.0, -10.0 / 20.0), 2 * kRate, kRate);
  const auto file = dir / "tone.mp2";
  testsupport::WriteFileBytes(file, Encode(input, 224, kRate).stream);
  std::string errors;
  const Pcm decoded = DecodeWithFfmpeg(file, errors);
  ASSERT_EQ(errors, "");
  ASSERT_GE(decoded.size(), input.size());

  // Level over whole periods of the steady part, channel 0 and 1 together.
  const size_t from = 2 * 8820, to = 2 * (8820 + 44100);
  EXPECT_NEAR(RmsDb(decoded, from, to), RmsDb(input, from, to), 0.5);

  // Frequency: the strongest of a fine scan of DFT bins over one second of channel 0.
  double bestFrequency = 0.0, bestPower = 0.0;
  for (double f = 900.0; f <= 1100.0; f += 0.5) {
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < 44100; ++i)
      sum += static_cast<double>(decoded[2 * (8820 + i)]) * std::polar(1.0, -2.0 * std::numbers::pi * f * i / kRate);
    if (std::norm(sum) > bestPower) {
      bestPower = std::norm(sum);
      bestFrequency = f;
    }
  }
  EXPECT_NEAR(bestFrequency, 1000.0, 1.0);

  const Pcm aligned(decoded.begin() + 2 * kDecoderDelay, decoded.end());
  EXPECT_GT(layer2test::AlignedSnrDb(input, aligned, 0), 40.0);
}

TEST_F(Layer2PeerTest, MusicSnrIsCloseToFfmpegsEncoder) {
  constexpr int kRate = 44100;
  const Pcm input = layer2test::MusicLike(3 * kRate, kRate, 5);
  const auto raw = dir / "music.s16";
  WritePcm(raw, input);

  for (int kbps : {128, 224}) {
    SCOPED_TRACE(std::to_string(kbps) + " kbit/s");
    const auto ours = dir / ("ours" + std::to_string(kbps) + ".mp2");
    testsupport::WriteFileBytes(ours, Encode(input, kbps, kRate).stream);
    const auto theirs = dir / ("ffmpeg" + std::to_string(kbps) + ".mp2");
    const auto made = testsupport::Run("ffmpeg -nostdin -v error -y -f s16le -ar 44100 -ac 2 -i " + ShellQuote(raw.string()) +
                          " -c:a mp2 -b:a " + std::to_string(kbps) + "k " + ShellQuote(theirs.string()));
    ASSERT_EQ(made.exitCode, 0) << made.output;

    std::string errors;
    int ourDelay = -1, theirDelay = -1;
    const double ourSnr = layer2test::AlignedSnrDb(input, DecodeWithFfmpeg(ours, errors), 2000, &ourDelay);
    EXPECT_EQ(errors, "");
    const double theirSnr = layer2test::AlignedSnrDb(input, DecodeWithFfmpeg(theirs, errors), 2000, &theirDelay);
    EXPECT_EQ(ourDelay, kDecoderDelay);
    RecordProperty("snr_ours_" + std::to_string(kbps), std::to_string(ourSnr));
    RecordProperty("snr_ffmpeg_" + std::to_string(kbps), std::to_string(theirSnr));
    EXPECT_GE(ourSnr, theirSnr - 3.0) << "ours " << ourSnr << " dB, ffmpeg " << theirSnr << " dB";
  }
}

TEST_F(Layer2PeerTest, ToolEncodesWavFiles) {
  const Pcm input = layer2test::MusicLike(48000 + 100, 48000, 9);
  const auto raw = dir / "in.s16";
  WritePcm(raw, input);
  const auto wav = dir / "in.wav";
  ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v error -y -f s16le -ar 48000 -ac 2 -i " + ShellQuote(raw.string()) +
                " -c:a pcm_s16le " + ShellQuote(wav.string())).exitCode, 0);
  const auto out = dir / "out.mp2";
  const auto result = testsupport::Run(std::string(LAYER2_ENCODE_TOOL) + " --bitrate 192 " + ShellQuote(wav.string()) + " " +
                          ShellQuote(out.string()));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, "42 frames\n");  // ceil(48,100 / 1,152)

  std::string errors;
  const Pcm decoded = DecodeWithFfmpeg(out, errors);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(decoded.size(), 2u * 1152 * 42);
  const auto probe = testsupport::Run("ffprobe -v error -show_entries stream=sample_rate,channels,bit_rate -of csv=p=0 " +
                         ShellQuote(out.string()));
  EXPECT_EQ(probe.output, "48000,2,192000\n");

  // Raw input at a given rate gives the same stream as the WAV file.
  const auto fromRaw = dir / "raw.mp2";
  ASSERT_EQ(testsupport::Run(std::string(LAYER2_ENCODE_TOOL) + " --raw --rate 48000 --bitrate 192 " + ShellQuote(raw.string()) +
                " " + ShellQuote(fromRaw.string())).exitCode, 0);
  EXPECT_EQ(testsupport::ReadFileBytes(fromRaw), testsupport::ReadFileBytes(out));

  EXPECT_NE(testsupport::Run(std::string(LAYER2_ENCODE_TOOL) + " --bitrate 100 " + ShellQuote(wav.string()) + " " +
                ShellQuote(out.string())).exitCode, 0);
}

}  // namespace
