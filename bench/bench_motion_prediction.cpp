// Speed of the motion predictions' kernels on one core, in CPU time: the
// reduction of a 720 x 576 picture to quarter size, and the search of a
// macroblock's quarter-size block in each form at the ranges the picture
// distances give (3, 6 and 8 quarter-size pels).
//   bench_motion_prediction [REPEATS]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "mpeg/video/block_sad.h"
#include "mpeg/video/reduced_picture.h"
#include "mpeg/video/reduced_search.h"

namespace {

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

volatile int gSink;

template <typename F>
double NanosecondsPerCall(long calls, F f) {
  const double start = CpuSeconds();
  for (long i = 0; i < calls; ++i) f(i);
  return 1e9 * (CpuSeconds() - start) / double(calls);
}

// Textured luma moving 1.5 pels right and 0.5 down per frame, with grain.
std::vector<uint8_t> MovingPicture(int w, int h, int frame) {
  std::vector<uint8_t> p(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double u = x + 1.5 * frame, v = y + 0.5 * frame;
      p[size_t(y) * w + x] = uint8_t(128 + 50 * std::sin(u * 0.11) * std::cos(v * 0.07) + 30 * std::sin((u + v) * 0.31) +
                                     ((x * 7 + y * 13 + frame * 5) % 17));
    }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tovik;
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  constexpr int w = 720, h = 576, columns = w / 16, rows = h / 16;
  const std::vector<uint8_t> a = MovingPicture(w, h, 0), b = MovingPicture(w, h, 3);
  ReducedPicture cur, ref;
  SizeReducedPicture(w, h, cur);
  SizeReducedPicture(w, h, ref);
  std::printf("reduction of %dx%d %8.1f us/picture\n", w, h, 1e-3 * NanosecondsPerCall(200L * repeats, [&](long) {
                for (int row = 0; row < rows; ++row) ReduceMacroblockRow(a.data(), w, row, cur);
              }));
  for (int row = 0; row < rows; ++row) ReduceMacroblockRow(b.data(), w, row, ref);
  struct Form {
    const char* name;
    ReducedSearchFunction search;
    long calls;
  };
  std::vector<Form> forms = {{"packed", ReducedSearchPacked, 200000L * repeats},
                             {"plain", ReducedSearchPlain, 25000L * repeats}};
  if (HaveMultipleSads()) forms.insert(forms.begin(), {"SSE4.1", ReducedSearchSse41, 200000L * repeats});
  if (HaveWideVectors()) forms.insert(forms.begin(), {"wide", ReducedSearchWide, 200000L * repeats});
  for (const auto& [name, search, calls] : forms) {
    std::printf("reduced search %-6s", name);
    for (int range : {3, 6, 8})
      std::printf("  range %d %7.1f ns", range, NanosecondsPerCall(calls, [&](long i) {
                    const int mb = int(i % (columns * rows));
                    gSink = search(cur, ref, 4 * (mb % columns), 4 * (mb / columns), range).dx;
                  }));
    std::printf("  per macroblock\n");
  }
  return 0;
}
