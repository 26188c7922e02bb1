#include "layer2_test_signals.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "mpeg/audio/layer2_encoder.h"
#include "mpeg/audio/layer2_tables.h"
#include "mpeg/mux/bit_writer.h"
#include "test_support.h"

namespace layer2test {

namespace {

int16_t Clip(double v) { return static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0))); }

void DrainWriter(Encoded& out) {
  uint8_t bytes[65536];
  int n;
  while ((n = tovik::audioWriter.takeBytes(bytes, sizeof bytes)) > 0) out.stream.insert(out.stream.end(), bytes, bytes + n);
  AudioUnit unit;
  while (tovik::takeQueuedAudioUnit(unit)) out.units.push_back(unit);
}

}  // namespace

Pcm Tone(double frequencyHz, double amplitude, int pairs, int rateHz) {
  Pcm pcm(2 * static_cast<size_t>(pairs));
  for (int i = 0; i < pairs; ++i) {
    const int16_t v = Clip(amplitude * 32767.0 * std::sin(2 * std::numbers::pi * frequencyHz * i / rateHz));
    pcm[2 * i] = v;
    pcm[2 * i + 1] = v;
  }
  return pcm;
}

Pcm MusicLike(int pairs, int rateHz, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> white(0.0, 1.0);
  const double tones[][3] = {{220.0, 0.20, 0.0}, {554.4, 0.10, 1.0}, {1318.5, 0.05, 2.0}, {3520.0, 0.02, 0.5},
                             {7040.0, 0.008, 1.5}};
  Pcm pcm(2 * static_cast<size_t>(pairs));
  double pink[2] = {0, 0};
  for (int i = 0; i < pairs; ++i) {
    const double t = static_cast<double>(i) / rateHz;
    // A slow tremolo keeps the scale factors moving between parts.
    const double envelope = 0.75 + 0.25 * std::sin(2 * std::numbers::pi * 3.0 * t);
    for (int ch = 0; ch < 2; ++ch) {
      double v = 0.0;
      for (const auto& tone : tones)
        v += tone[1] * std::sin(2 * std::numbers::pi * tone[0] * (1.0 + 0.002 * ch) * t + tone[2]);
      pink[ch] = 0.97 * pink[ch] + 0.03 * white(rng);
      v = envelope * v + 0.3 * pink[ch] + 0.003 * white(rng);
      pcm[2 * i + ch] = Clip(v * 32767.0);
    }
  }
  return pcm;
}

int BitrateIndex(int kbps) {
  for (int i = 1; i < 15; ++i)
    if (tovik::kLayer2Bitrates[i] == kbps) return i;
  return 0;
}

Encoded Encode(const Pcm& samples, int bitrateKbps, int rateHz, double videoFrameRate) {
  Encoded out;
  tovik::Layer2Settings settings;
  settings.bitrateIndex = BitrateIndex(bitrateKbps);
  settings.samplingRateHz = rateHz;
  settings.videoFrameRate = videoFrameRate;
  tovik::clearUnitQueues();
  if (!tovik::Layer2Start(settings)) return out;

  // Values per video frame, as the driver hands them over.
  const int chunk = 2 * static_cast<int>(std::ceil(rateHz / videoFrameRate));
  std::vector<int16_t> storage(100000);
  tovik::AudioSampleBuffer buffer{storage.data(), static_cast<int>(storage.size()), 0};
  size_t next = 0;
  while (next < samples.size()) {
    const size_t count = std::min(samples.size() - next, static_cast<size_t>(chunk));
    std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(next), count, buffer.values + buffer.fill);
    buffer.fill += static_cast<int>(count);
    next += count;
    if (!tovik::Layer2EncodeWaitingFrames(buffer, false)) break;
    DrainWriter(out);
  }
  tovik::Layer2EncodeWaitingFrames(buffer, true);
  tovik::Layer2Finish();
  DrainWriter(out);
  tovik::audioWriter.close();
  return out;
}

Pcm DecodeWithFfmpeg(const std::filesystem::path& file, std::string& errors) {
  const auto raw = file.string() + ".s16";
  const auto result = testsupport::Run("ffmpeg -nostdin -v error -xerror -y -i " + testsupport::ShellQuote(file.string()) +
                                       " -f s16le -c:a pcm_s16le -ac 2 " + testsupport::ShellQuote(raw));
  errors = result.exitCode == 0 ? result.output : "exit " + std::to_string(result.exitCode) + ": " + result.output;
  const auto bytes = testsupport::ReadFileBytes(raw);
  Pcm pcm(bytes.size() / 2);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return pcm;
}

double AlignedSnrDb(const Pcm& original, const Pcm& decoded, int maxDelay, int* delayFound) {
  auto snrAt = [&](int delay, size_t from, size_t count) {
    const size_t offset = 2 * static_cast<size_t>(delay);
    if (decoded.size() <= offset || original.size() <= from) return -1e9;
    const size_t end = std::min({original.size(), decoded.size() - offset, from + count});
    double signal = 0.0, noise = 0.0;
    for (size_t i = from; i < end; ++i) {
      const double x = original[i], e = decoded[i + offset] - x;
      signal += x * x;
      noise += e * e;
    }
    return 10.0 * std::log10(signal / std::max(noise, 1e-9));
  };
  // The delay is found on a stretch of the signal, the SNR taken over all of it.
  const size_t stretchStart = std::min(original.size() / 2, static_cast<size_t>(2 * 8192));
  int bestDelay = 0;
  double best = -1e9;
  for (int delay = 0; delay <= maxDelay; ++delay) {
    const double snr = snrAt(delay, stretchStart, 2 * 4096);
    if (snr > best) {
      best = snr;
      bestDelay = delay;
    }
  }
  if (delayFound) *delayFound = bestDelay;
  return snrAt(bestDelay, 0, original.size());
}

}  // namespace layer2test
