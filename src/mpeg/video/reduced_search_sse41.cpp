// The search of quarter-size pictures on 128-bit vectors: one multiple-SAD
// instruction per block row gives eight neighbouring candidates of a row,
// straight from the picture's rows (the widest window's seventeenth column
// takes one packed SAD per row). The choice is the smallest key
// (reduced_search_parts.h). Built for SSE4.1, it runs only where the
// processor has it.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "mpeg/video/reduced_search.h"
#include "mpeg/video/reduced_search_parts.h"

namespace tovik {

namespace {

inline __m128i Load16(const void* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

}  // namespace

__attribute__((target("sse4.1"))) ReducedMatch ReducedSearchSse41(const ReducedPicture& cur,
                                                                   const ReducedPicture& ref, int bx, int by,
                                                                   int range) {
  const ReducedWindow w = ReducedWindowOf(ref, bx, by, range);
  const int count = w.right - w.left + 1;
  const int stride = ref.width;
  __m128i block[4];
  for (int r = 0; r < 4; ++r) block[r] = _mm_set1_epi32(FourPels(&cur.pels[size_t(by + r) * cur.width + bx]));
  const __m128i packedBlock = PackedReducedBlock(cur, bx, by);
  // Lanes past the row's last candidate get the largest key.
  const __m128i all = _mm_set1_epi32(-1), limit = _mm_set1_epi32(count), zero = _mm_setzero_si128();
  __m128i outside[4];
  for (int q = 0; q < 4; ++q)
    outside[q] = _mm_xor_si128(_mm_cmpgt_epi32(limit, _mm_setr_epi32(4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 3)), all);
  const int steps = count > 8 ? 2 : 1;
  __m128i best = all;
  uint32_t seventeenth = UINT32_MAX;
  for (int dy = w.top; dy <= w.bottom; ++dy) {
    const uint8_t* row = ref.pels.data() + size_t(by + dy) * stride + bx + w.left;
    const uint32_t* ranks = &kReducedSearchRanks.rank[dy + kReducedRange][w.left + kReducedRange];
    for (int s = 0; s < steps; ++s) {
      __m128i sads = zero;
      for (int r = 0; r < 4; ++r)
        sads = _mm_add_epi16(sads, _mm_mpsadbw_epu8(Load16(row + size_t(r) * stride + 8 * s), block[r], 0));
      const __m128i low = _mm_cvtepu16_epi32(sads), high = _mm_unpackhi_epi16(sads, zero);
      const __m128i lowKeys =
          _mm_or_si128(_mm_or_si128(_mm_slli_epi32(low, 16), Load16(ranks + 8 * s)), outside[2 * s]);
      const __m128i highKeys =
          _mm_or_si128(_mm_or_si128(_mm_slli_epi32(high, 16), Load16(ranks + 8 * s + 4)), outside[2 * s + 1]);
      best = _mm_min_epu32(best, _mm_min_epu32(lowKeys, highKeys));
    }
    if (count > 16) {
      const int sad = PackedReducedSad(packedBlock, PackedReducedBlock(ref, bx + w.left + 16, by + dy));
      seventeenth = std::min(seventeenth, (uint32_t(sad) << 16) | ranks[16]);
    }
  }
  best = _mm_min_epu32(best, _mm_shuffle_epi32(best, 0x4E));
  best = _mm_min_epu32(best, _mm_shuffle_epi32(best, 0xB1));
  return MatchOfKey(std::min(uint32_t(_mm_cvtsi128_si32(best)), seventeenth));
}

}  // namespace tovik
