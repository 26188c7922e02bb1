// The integer search's row scan on 256-bit vectors: two candidates at a time,
// one in each 128-bit half. A candidate's SAD only decides whether it beats
// the best so far, and a sum past the limit loses under any larger limit too,
// so scanning a pair with the limit of its first candidate makes the same
// choices as the one-by-one scan.
#include <immintrin.h>

#include "mpeg/video/block_sad.h"

namespace tovik {
namespace {

// The acceptance rule of the integer search; true when the search is over.
inline bool Accept(IntegerSearchState& s, int t, int cx, int cy) {
  auto distance = [&](int px, int py) { return (px - s.x) * (px - s.x) + (py - s.y) * (py - s.y); };
  if (t < s.best || (t == s.best && distance(cx, cy) < distance(s.bestX, s.bestY))) {
    s.best = t;
    s.bestX = cx;
    s.bestY = cy;
  }
  return t == 0;
}

__attribute__((target("avx2"))) inline __m256i LoadPair(const uint8_t* first, const uint8_t* second) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(second)), 1);
}

// SADs of the 16 x 16 block against `first` and `second`; a SAD past the limit
// may stop early at any value above it. Both stop once both are past it.
__attribute__((target("avx2"))) void PairSad(const __m256i* cur, const uint8_t* first, const uint8_t* second,
                                             int stride, int limit, int& sadFirst, int& sadSecond) {
  const __m256i bound = _mm256_set1_epi64x(limit);
  __m256i sum = _mm256_setzero_si256(), totals = sum;
  for (int row = 0; row < 16; row += 2) {
    const __m256i r0 = _mm256_sad_epu8(cur[row], LoadPair(first + row * stride, second + row * stride));
    const __m256i r1 =
        _mm256_sad_epu8(cur[row + 1], LoadPair(first + (row + 1) * stride, second + (row + 1) * stride));
    sum = _mm256_add_epi64(sum, _mm256_add_epi64(r0, r1));
    // Each half's total in both of its 64-bit lanes.
    totals = _mm256_add_epi64(sum, _mm256_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    if (_mm256_movemask_epi8(_mm256_cmpgt_epi64(totals, bound)) == -1) break;
  }
  sadFirst = _mm256_extract_epi32(totals, 0);
  sadSecond = _mm256_extract_epi32(totals, 4);
}

}  // namespace

__attribute__((target("avx2"))) bool ScanRowWide(IntegerSearchState& s, int cy, int fromX, int toX, int step) {
  const int stride = s.stride;
  __m256i cur[16];
  for (int r = 0; r < 16; ++r)
    cur[r] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.cur + r * stride)));
  const uint8_t* row = s.source + cy * stride;
  for (int cx = fromX; cx <= toX; cx += 2 * step) {
    // A last candidate without a partner is paired with itself.
    const int next = cx + step <= toX ? cx + step : cx;
    int first = 0, second = 0;
    PairSad(cur, row + cx, row + next, stride, s.best, first, second);
    if (Accept(s, first, cx, cy)) return true;
    if (next != cx && Accept(s, second, next, cy)) return true;
  }
  return false;
}

bool HaveWideVectors() {
  // The engine may start before the program's constructors have run.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

}  // namespace tovik
