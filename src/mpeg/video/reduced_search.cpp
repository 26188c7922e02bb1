#include "mpeg/video/reduced_search.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "mpeg/video/block_sad.h"

namespace tovik {

namespace {

struct Window {
  int left, right, top, bottom;
};

Window WindowOf(const ReducedPicture& ref, int bx, int by, int range) {
  return {std::max(-range, -bx), std::min(range, ref.width - 4 - bx), std::max(-range, -by),
          std::min(range, ref.height - 4 - by)};
}

// The visit rule: a candidate replaces the best on a smaller sum, or on an
// equal sum when nearer to no motion.
struct Best {
  int sad, dx = 0, dy = 0;
  void offer(int candidateSad, int x, int y) {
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

__m128i PackedBlock(const ReducedPicture& p, int x, int y) {
  int rows[4];
  for (int r = 0; r < 4; ++r) std::memcpy(&rows[r], &p.pels[size_t(y + r) * p.width + x], 4);
  return _mm_setr_epi32(rows[0], rows[1], rows[2], rows[3]);
}

}  // namespace

ReducedMatch ReducedSearchPlain(const ReducedPicture& cur, const ReducedPicture& ref, int bx, int by, int range) {
  const Window w = WindowOf(ref, bx, by, range);
  Best best{PlainSad(cur, ref, bx, by, bx, by)};
  for (int dy = w.top; dy <= w.bottom; ++dy)
    for (int dx = w.left; dx <= w.right; ++dx) best.offer(PlainSad(cur, ref, bx, by, bx + dx, by + dy), dx, dy);
  return {best.dx, best.dy};
}

ReducedMatch ReducedSearchPacked(const ReducedPicture& cur, const ReducedPicture& ref, int bx, int by, int range) {
  const Window w = WindowOf(ref, bx, by, range);
  const __m128i block = PackedBlock(cur, bx, by);
  const auto sad = [&](int x, int y) {
    const __m128i sums = _mm_sad_epu8(block, PackedBlock(ref, x, y));
    return _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
  };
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
  return HaveWideVectors() ? ReducedSearchWide : HaveMultipleSads() ? ReducedSearchSse41 : ReducedSearchPacked;
}

}  // namespace tovik
