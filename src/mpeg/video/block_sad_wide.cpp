// The integer search's row scan on 256-bit vectors. A candidate's SAD only
// decides whether it beats the best so far, and a sum past the limit loses
// under any smaller limit too: so the SADs of eight neighbouring candidates
// are computed together (whole, or until all of them are past the limit at the
// row start) and then accepted one by one in visit order. Short rows go two
// candidates at a time.
#include <immintrin.h>

#include "mpeg/video/block_sad.h"

namespace tovik {
namespace {

__attribute__((target("avx2"))) inline __m128i Load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("avx2"))) inline __m256i LoadPair(const uint8_t* first, const uint8_t* second) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(first)), Load16(second), 1);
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

__attribute__((target("avx2"))) bool ScanPairs(IntegerSearchState& s, const __m256i* cur, int cy, int fromX,
                                               int toX, int step) {
  const uint8_t* row = s.source + cy * s.stride;
  for (int cx = fromX; cx <= toX; cx += 2 * step) {
    // A last candidate without a partner is paired with itself.
    const int next = cx + step <= toX ? cx + step : cx;
    int first = 0, second = 0;
    PairSad(cur, row + cx, row + next, s.stride, s.best, first, second);
    if (AcceptCandidate(s, first, cx, cy)) return true;
    if (next != cx && AcceptCandidate(s, second, next, cy)) return true;
  }
  return false;
}

// Running SADs of the block against the eight candidates ref + 0 ... ref + 7
// over `rows` more rows, as 16-bit sums: the low half holds the block's left
// eight columns, the high half its right eight (at most 16 x 8 x 255 each).
// Reads columns 0 to 22 from ref, no further.
__attribute__((target("avx2"))) inline __m256i EightSadRows(const __m256i* cur, const uint8_t* ref, int stride,
                                                            int fromRow, int toRow, __m256i sums) {
  for (int row = fromRow; row < toRow; ++row) {
    const uint8_t* r = ref + row * stride;
    // Low half: columns 0..15 for block bytes 0..7; high half: 8..22 for bytes
    // 8..15 (loaded from column 7 and moved down: column 23 may lie past the plane).
    const __m256i window =
        _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(r)), _mm_srli_si128(Load16(r + 7), 1), 1);
    sums = _mm256_add_epi16(sums, _mm256_mpsadbw_epu8(window, cur[row], 0x10));
    sums = _mm256_add_epi16(sums, _mm256_mpsadbw_epu8(window, cur[row], 0x3D));
  }
  return sums;
}

__attribute__((target("avx2"))) inline __m128i BothHalves(__m256i sums) {
  return _mm_add_epi16(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
}

// The eight SADs of the candidates ref + 0 ... ref + 7 with 0xFFFF where
// `unwanted` is set; all 0xFFFF when after four rows every wanted one is
// already past `limit`, as most are once a good match is known.
__attribute__((target("avx2"))) inline __m128i EightSads(const __m256i* cur, const uint8_t* ref, int stride,
                                                         __m128i unwanted, int limit) {
  __m256i sums = EightSadRows(cur, ref, stride, 0, 4, _mm256_setzero_si256());
  if ((_mm_cvtsi128_si32(_mm_minpos_epu16(_mm_or_si128(BothHalves(sums), unwanted))) & 0xFFFF) > limit)
    return _mm_set1_epi16(-1);
  sums = EightSadRows(cur, ref, stride, 4, 16, sums);
  return _mm_or_si128(BothHalves(sums), unwanted);
}

__attribute__((target("avx2"))) bool ScanEights(IntegerSearchState& s, const __m256i* cur, int cy, int fromX,
                                                int toX, int step) {
  const uint8_t* row = s.source + cy * s.stride;
  const __m128i offsets = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i oddMask = _mm_set1_epi16(int16_t(step - 1));
  for (int cx = fromX; cx <= toX;) {
    // The last eight end at toX, so that no read passes the window's.
    const int start = cx + 7 <= toX ? cx : toX - 7;
    const __m128i positions = _mm_add_epi16(offsets, _mm_set1_epi16(int16_t(start)));
    const __m128i before = _mm_cmpgt_epi16(_mm_set1_epi16(int16_t(cx)), positions);
    const __m128i offGrid = _mm_xor_si128(
        _mm_cmpeq_epi16(_mm_and_si128(_mm_sub_epi16(positions, _mm_set1_epi16(int16_t(fromX))), oddMask),
                        _mm_setzero_si128()),
        _mm_set1_epi16(-1));
    const __m128i unwanted = _mm_or_si128(before, offGrid);
    const int limit = s.best;
    const __m128i sads = EightSads(cur, row + start, s.stride, unwanted, limit);
    // Candidates at or below the best so far, in visit order.
    // Sums reach 65280 at most, so 0xFFFF (unwanted) stays above the bound.
    const __m128i bound = _mm_set1_epi16(int16_t(limit < 0xFFFE ? limit : 0xFFFE));
    unsigned contenders =
        unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_max_epu16(sads, bound), bound))) & 0x5555u;
    alignas(16) uint16_t values[8];
    if (contenders) _mm_store_si128(reinterpret_cast<__m128i*>(values), sads);
    while (contenders) {
      const int k = __builtin_ctz(contenders) >> 1;
      contenders &= contenders - 1;
      if (AcceptCandidate(s, values[k], start + k, cy)) return true;
    }
    cx += ((start + 8 - cx) + step - 1) / step * step;
  }
  return false;
}

}  // namespace

__attribute__((target("avx2"))) bool ScanRowWide(IntegerSearchState& s, int cy, int fromX, int toX, int step) {
  __m256i cur[16];
  for (int r = 0; r < 16; ++r) cur[r] = _mm256_broadcastsi128_si256(Load16(s.cur + r * s.stride));
  // Eight at a time where a row holds enough candidates.
  if (toX - fromX >= 8 * step - 1 && toX >= 7) return ScanEights(s, cur, cy, fromX, toX, step);
  return ScanPairs(s, cur, cy, fromX, toX, step);
}

bool HaveWideVectors() {
  // The engine may start before the program's constructors have run.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

}  // namespace tovik
