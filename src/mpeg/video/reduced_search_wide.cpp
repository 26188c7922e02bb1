// The search of quarter-size pictures on 256-bit vectors: one multiple-SAD
// instruction per block row gives sixteen neighbouring candidates of a row,
// straight from the picture's rows (the widest window's seventeenth column
// takes one packed SAD per row). The choice is the smallest key
// (reduced_search_parts.h). Built for AVX2, it runs only where HaveWideVectors().
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "mpeg/video/reduced_search.h"
#include "mpeg/video/reduced_search_parts.h"

namespace tovik {

namespace {

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
__attribute__((target("avx2"))) inline __m256i Load8Keys(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

}  // namespace

__attribute__((target("avx2"))) ReducedMatch ReducedSearchWide(const ReducedPicture& cur, const ReducedPicture& ref, int bx, int by, int range) {
  const ReducedWindow w = ReducedWindowOf(ref, bx, by, range);
  const int count = w.right - w.left + 1;
  const int stride = ref.width;
  __m256i block[4];
  for (int r = 0; r < 4; ++r) block[r] = _mm256_set1_epi32(FourPels(&cur.pels[size_t(by + r) * cur.width + bx]));
  const __m128i packedBlock = PackedReducedBlock(cur, bx, by);
  // Lanes past the row's last candidate get the largest key.
  const __m256i all = _mm256_set1_epi32(-1), limit = _mm256_set1_epi32(count);
  const __m256i outsideLow = _mm256_xor_si256(_mm256_cmpgt_epi32(limit, _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)), all);
  const __m256i outsideHigh =
      _mm256_xor_si256(_mm256_cmpgt_epi32(limit, _mm256_setr_epi32(8, 9, 10, 11, 12, 13, 14, 15)), all);
  __m256i best = all;
  uint32_t seventeenth = UINT32_MAX;
  for (int dy = w.top; dy <= w.bottom; ++dy) {
    const uint8_t* row = ref.pels.data() + size_t(by + dy) * stride + bx + w.left;
    const uint32_t* ranks = &kReducedSearchRanks.rank[dy + kReducedRange][w.left + kReducedRange];
    // Candidates 0-7 from the low half, 8-15 from the high one.
    __m256i sads = _mm256_setzero_si256();
    for (int r = 0; r < 4; ++r) {
      const uint8_t* p = row + size_t(r) * stride;
      const __m256i refs = _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(p)), Load16(p + 8), 1);
      sads = _mm256_add_epi16(sads, _mm256_mpsadbw_epu8(refs, block[r], 0));
    }
    const __m256i low = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(sads));
    const __m256i high = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(sads, 1));
    const __m256i lowKeys = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(low, 16), Load8Keys(ranks)), outsideLow);
    const __m256i highKeys =
        _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(high, 16), Load8Keys(ranks + 8)), outsideHigh);
    best = _mm256_min_epu32(best, _mm256_min_epu32(lowKeys, highKeys));
    if (count > 16) {
      const int sad = PackedReducedSad(packedBlock, PackedReducedBlock(ref, bx + w.left + 16, by + dy));
      seventeenth = std::min(seventeenth, (uint32_t(sad) << 16) | ranks[16]);
    }
  }
  __m128i m = _mm_min_epu32(_mm256_castsi256_si128(best), _mm256_extracti128_si256(best, 1));
  m = _mm_min_epu32(m, _mm_shuffle_epi32(m, 0x4E));
  m = _mm_min_epu32(m, _mm_shuffle_epi32(m, 0xB1));
  return MatchOfKey(std::min(uint32_t(_mm_cvtsi128_si32(m)), seventeenth));
}

}  // namespace tovik
