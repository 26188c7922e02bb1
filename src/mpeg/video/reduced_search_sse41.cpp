// The search of quarter-size pictures on 128-bit vectors: one multiple-SAD
// instruction per block row gives eight neighbouring candidates of a row,
// straight from the picture's rows (the widest window's seventeenth column
// takes one packed SAD per row). The choice is the smallest key
// (reduced_search_ranks.h). Built for SSE4.1, it runs only where the
// processor has it.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "mpeg/video/reduced_search.h"
#include "mpeg/video/reduced_search_ranks.h"

namespace tovik {

namespace {

inline __m128i Load16(const void* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline int Load4(const uint8_t* p) {
  int v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

__attribute__((target("sse4.1"))) ReducedMatch ReducedSearchSse41(const ReducedPicture& cur,
                                                                   const ReducedPicture& ref, int bx, int by,
                                                                   int range) {
  const int left = std::max(-range, -bx), right = std::min(range, ref.width - 4 - bx);
  const int top = std::max(-range, -by), bottom = std::min(range, ref.height - 4 - by);
  const int count = right - left + 1;
  const int stride = ref.width;
  int blockRows[4];
  __m128i block[4];
  for (int r = 0; r < 4; ++r) {
    blockRows[r] = Load4(&cur.pels[size_t(by + r) * cur.width + bx]);
    block[r] = _mm_set1_epi32(blockRows[r]);
  }
  const __m128i packedBlock = _mm_setr_epi32(blockRows[0], blockRows[1], blockRows[2], blockRows[3]);
  // Lanes past the row's last candidate get the largest key.
  const __m128i all = _mm_set1_epi32(-1), limit = _mm_set1_epi32(count), zero = _mm_setzero_si128();
  __m128i outside[4];
  for (int q = 0; q < 4; ++q)
    outside[q] = _mm_xor_si128(_mm_cmpgt_epi32(limit, _mm_setr_epi32(4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 3)), all);
  const int steps = count > 8 ? 2 : 1;
  __m128i best = all;
  uint32_t seventeenth = UINT32_MAX;
  for (int dy = top; dy <= bottom; ++dy) {
    const uint8_t* row = ref.pels.data() + size_t(by + dy) * stride + bx + left;
    const uint32_t* ranks = &kReducedSearchRanks.rank[dy + kReducedRange][left + kReducedRange];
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
      const uint8_t* p = row + 16;
      const __m128i sums = _mm_sad_epu8(
          packedBlock, _mm_setr_epi32(Load4(p), Load4(p + stride), Load4(p + 2 * stride), Load4(p + 3 * stride)));
      const uint32_t sad = uint32_t(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
      seventeenth = std::min(seventeenth, (sad << 16) | ranks[16]);
    }
  }
  best = _mm_min_epu32(best, _mm_shuffle_epi32(best, 0x4E));
  best = _mm_min_epu32(best, _mm_shuffle_epi32(best, 0xB1));
  const int rank = int(std::min(uint32_t(_mm_cvtsi128_si32(best)), seventeenth) & 0xFFFF);
  return {kReducedSearchRanks.dx[rank], kReducedSearchRanks.dy[rank]};
}

}  // namespace tovik
