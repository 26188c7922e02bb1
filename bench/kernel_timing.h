#pragma once
// What the kernel benchmarks share: processor time per call, and moving
// textured luma to measure on.
#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

namespace bench {

inline double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Results are stored here so that the calls are not optimised away.
inline volatile int gSink;

// Nanoseconds per call of f over `calls` calls.
template <typename F>
double NanosecondsPerCall(long calls, F f) {
  const double start = CpuSeconds();
  for (long i = 0; i < calls; ++i) f(i);
  return 1e9 * (CpuSeconds() - start) / double(calls);
}

// Textured luma moving 1.5 pels right and 0.5 down per frame, with a fixed
// pattern of grain that moves by `grainStep` per frame (0: stays put).
inline std::vector<uint8_t> MovingPicture(int w, int h, int frame, int grainStep) {
  std::vector<uint8_t> p(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double u = x + 1.5 * frame, v = y + 0.5 * frame;
      p[size_t(y) * w + x] = uint8_t(128 + 50 * std::sin(u * 0.11) * std::cos(v * 0.07) + 30 * std::sin((u + v) * 0.31) +
                                     ((x * 7 + y * 13 + frame * grainStep) % 17));
    }
  return p;
}

}  // namespace bench
