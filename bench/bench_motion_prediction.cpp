// Speed of the motion predictions' kernels on one core, in CPU time: the
// reduction of a 720 x 576 picture to quarter size, and the search of a
// macroblock's quarter-size block in each form at the ranges the picture
// distances give (3, 6 and 8 quarter-size pels).
//   bench_motion_prediction [REPEATS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kernel_timing.h"
#include "mpeg/video/block_sad.h"
#include "mpeg/video/reduced_picture.h"
#include "mpeg/video/reduced_search.h"

using bench::gSink;
using bench::MovingPicture;
using bench::NanosecondsPerCall;

int main(int argc, char** argv) {
  using namespace tovik;
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
  constexpr int w = 720, h = 576, columns = w / 16, rows = h / 16;
  const std::vector<uint8_t> a = MovingPicture(w, h, 0, 5), b = MovingPicture(w, h, 3, 5);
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
