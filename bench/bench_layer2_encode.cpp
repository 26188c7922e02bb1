// Layer II encoding speed in multiples of real time: 44.1 kHz stereo at
// 224 kbit/s, one core, on a music-like signal made here.
//   bench_layer2_encode [SECONDS] [RUNS] [PCM_FILE]
// With PCM_FILE the signal is also written there as raw 16-bit little-endian
// stereo, so that other encoders can be timed on the same input.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <numbers>
#include <random>
#include <vector>

#include "mpeg/audio/layer2_encoder.h"
#include "mpeg/mux/bit_writer.h"
#include "mpeg/mux/unit_queue.h"

namespace {

constexpr int kRate = 44100;

std::vector<int16_t> MusicLike(int pairs) {
  std::mt19937 rng(1);
  std::normal_distribution<double> white(0.0, 1.0);
  std::vector<int16_t> pcm(2 * static_cast<size_t>(pairs));
  double pink[2] = {0, 0};
  for (int i = 0; i < pairs; ++i) {
    const double t = static_cast<double>(i) / kRate;
    for (int ch = 0; ch < 2; ++ch) {
      double v = 0.2 * std::sin(2 * std::numbers::pi * 220.0 * t) + 0.1 * std::sin(2 * std::numbers::pi * 554.4 * t) +
                 0.05 * std::sin(2 * std::numbers::pi * (1318.5 + ch) * t);
      pink[ch] = 0.97 * pink[ch] + 0.03 * white(rng);
      v += 0.3 * pink[ch];
      pcm[2 * i + ch] = static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
    }
  }
  return pcm;
}

double CpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

struct Timing {
  double wall, cpu;
};

// Encodes the whole signal as the engine would, one video frame of samples at a time.
Timing Encode(const std::vector<int16_t>& pcm, size_t& bytes) {
  const auto begin = std::chrono::steady_clock::now();
  const double cpuBegin = CpuSeconds();
  tovik::Layer2Settings settings;  // 224 kbit/s, 44.1 kHz
  tovik::clearUnitQueues();
  if (!tovik::Layer2Start(settings)) std::exit(1);
  std::vector<int16_t> storage(100000);
  tovik::AudioSampleBuffer buffer{storage.data(), static_cast<int>(storage.size()), 0};
  std::vector<uint8_t> sink(1 << 16);
  AudioUnit unit;
  bytes = 0;
  const size_t chunk = 2 * 1764;
  for (size_t next = 0; next < pcm.size(); next += chunk) {
    const size_t count = std::min(chunk, pcm.size() - next);
    std::copy_n(pcm.begin() + static_cast<std::ptrdiff_t>(next), count, buffer.values + buffer.fill);
    buffer.fill += static_cast<int>(count);
    tovik::Layer2EncodeWaitingFrames(buffer, next + count == pcm.size());
    int n;
    while ((n = tovik::audioWriter.takeBytes(sink.data(), static_cast<int>(sink.size()))) > 0) bytes += n;
    while (tovik::takeQueuedAudioUnit(unit)) {
    }
  }
  tovik::Layer2Finish();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), CpuSeconds() - cpuBegin};
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const auto pcm = MusicLike(seconds * kRate);
  if (argc > 3) {
    FILE* out = std::fopen(argv[3], "wb");
    if (!out || std::fwrite(pcm.data(), sizeof(int16_t), pcm.size(), out) != pcm.size() || std::fclose(out) != 0) {
      std::perror(argv[3]);
      return 1;
    }
  }
  std::vector<double> wall, cpu;
  size_t bytes = 0;
  for (int run = 0; run < runs; ++run) {
    const Timing t = Encode(pcm, bytes);
    wall.push_back(t.wall);
    cpu.push_back(t.cpu);
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  // On a shared machine the processor time is the fairer figure for one core.
  std::printf("Layer II 44.1 kHz stereo 224 kbit/s, %d s of audio, %d runs, %zu bytes\n", seconds, runs, bytes);
  std::printf("  processor time: best %.4f s (%.1fx real time), median %.4f s (%.1fx)\n", cpu.front(),
              seconds / cpu.front(), cpu[cpu.size() / 2], seconds / cpu[cpu.size() / 2]);
  std::printf("  wall time:      best %.4f s (%.1fx real time), median %.4f s (%.1fx)\n", wall.front(),
              seconds / wall.front(), wall[wall.size() / 2], seconds / wall[wall.size() / 2]);
  tovik::audioWriter.close();
  return 0;
}
