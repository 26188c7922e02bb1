/*
 * Finds the displacement of a quarter-size 4 x 4 block that best matches the reference by trying
 * every displacement the window allows. The plain and SSE2 forms share one visit rule kept in
 * Best, which is seeded with the zero displacement, so ties lean toward no motion from the start.
 * ReducedSearchForProcessor picks the fastest form this processor supports.
 */
#include "mpeg/video/reduced_search.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>

#include "mpeg/video/block_sad.h"
#include "mpeg/video/reduced_search_parts.h"

namespace tovik {

namespace {

// The visit rule: a candidate replaces the best on a smaller sum, or on an
// equal sum when nearer to no motion.
struct Best {
  // sad has no default: each search sets it from the zero-displacement candidate, which matches dx
  // and dy starting at 0.
  int sad, dx = 0, dy = 0;
  void offer(int candidateSad, int x, int y) {
    // Strict comparisons keep the first visited on equal sum and distance; for example, (1,0) then
    // (0,1) are both at distance 1, so (1,0) stays.
    if (candidateSad < sad || (candidateSad == sad && x * x + y * y < dx * dx + dy * dy)) {
      sad = candidateSad;
      dx = x;
      dy = y;
    }
  }
};

int PlainSad(const ReducedPicture& cur, const ReducedPicture& ref, int bx, int by, int x, int y) {
  int sum = 0;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      sum += std::abs(cur.pels[size_t(by + r) * cur.width + bx + c] - ref.pels[size_t(y + r) * ref.width + x + c]);
  return sum;
}

}  // namespace

ReducedMatch ReducedSearchPlain(const ReducedPicture& cur, const ReducedPicture& ref, int bx, int by, int range) {
  const ReducedWindow w = ReducedWindowOf(ref, bx, by, range);
  Best best{PlainSad(cur, ref, bx, by, bx, by)};
  for (int dy = w.top; dy <= w.bottom; ++dy)
    for (int dx = w.left; dx <= w.right; ++dx) best.offer(PlainSad(cur, ref, bx, by, bx + dx, by + dy), dx, dy);
  return {best.dx, best.dy};
}

ReducedMatch ReducedSearchPacked(const ReducedPicture& cur, const ReducedPicture& ref, int bx, int by, int range) {
  const ReducedWindow w = ReducedWindowOf(ref, bx, by, range);
  const __m128i block = PackedReducedBlock(cur, bx, by);
  const auto sad = [&](int x, int y) { return PackedReducedSad(block, PackedReducedBlock(ref, x, y)); };
  Best best{sad(bx, by)};
  for (int dy = w.top; dy <= w.bottom; ++dy)
    for (int dx = w.left; dx <= w.right; ++dx) best.offer(sad(bx + dx, by + dy), dx, dy);
  return {best.dx, best.dy};
}

bool HaveMultipleSads() {
  // The engine may start before the program's constructors have run.
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.1");
}

ReducedSearchFunction ReducedSearchForProcessor() {
  // Order of preference: AVX2, then SSE4.1, else the SSE2 packed form.
  return HaveWideVectors() ? ReducedSearchWide : HaveMultipleSads() ? ReducedSearchSse41 : ReducedSearchPacked;
}

}  // namespace tovik
