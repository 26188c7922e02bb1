// The inverse quantisers on 512-bit vectors: thirty-two values per step, with
// the integer arithmetic of the 128-bit and 256-bit forms lane for lane.
// Built for AVX-512 (F, BW); runs only where HaveVeryWideVectors().
#pragma GCC target("avx512f,avx512bw")
#include "mpeg/video/very_wide_intrinsics.h"

#include "mpeg/video/quantise.h"

namespace tovik {

namespace {

inline __m512i Load(const int16_t* p) { return _mm512_loadu_si512(p); }

// |numerator| x (w q) / 2^shift truncated, odd-ified for MPEG-1, clipped,
// signed. The word unpacks and the pack stay within their 128-bit lanes, so
// the values come out in coefficient order.
__m512i ScaleLevels(__m512i numerator, const uint16_t* w, int q, int shift, bool mpeg1) {
  const __m512i negative = _mm512_srai_epi16(numerator, 15);
  const __m512i magnitude = _mm512_sub_epi16(_mm512_xor_si512(numerator, negative), negative);
  const __m512i weights = _mm512_mullo_epi16(_mm512_loadu_si512(w), _mm512_set1_epi16(int16_t(q)));
  const __m512i productLow = _mm512_mullo_epi16(magnitude, weights);
  const __m512i productHigh = _mm512_mulhi_epu16(magnitude, weights);
  const __m128i count = _mm_cvtsi32_si128(shift);
  const __m512i lo = _mm512_srl_epi32(_mm512_unpacklo_epi16(productLow, productHigh), count);
  const __m512i hi = _mm512_srl_epi32(_mm512_unpackhi_epi16(productLow, productHigh), count);
  __m512i v = _mm512_packs_epi32(lo, hi);
  if (mpeg1) {
    // An even non-zero magnitude moves one step toward zero.
    const __mmask32 evenNonZero =
        _mm512_testn_epi16_mask(v, _mm512_set1_epi16(1)) & _mm512_test_epi16_mask(v, v);
    v = _mm512_mask_sub_epi16(v, evenNonZero, v, _mm512_set1_epi16(1));
  }
  v = _mm512_min_epi16(v, _mm512_set1_epi16(2048));
  v = _mm512_sub_epi16(_mm512_xor_si512(v, negative), negative);
  return _mm512_min_epi16(v, _mm512_set1_epi16(2047));
}

// Stores the two steps of values; for MPEG-2 first the mismatch control
// (an even sum toggles the last coefficient's low bit) in the registers.
[[gnu::always_inline]] inline void StoreWithMismatchControl(__m512i first, __m512i second, int16_t* values,
                                                            bool mpeg1) {
  if (!mpeg1) {
    // The parity of a sum is that of the count of odd values.
    const __mmask32 odd = _mm512_test_epi16_mask(_mm512_xor_si512(first, second), _mm512_set1_epi16(1));
    const int even = (__builtin_popcount(odd) & 1) ^ 1;
    second = _mm512_mask_xor_epi32(second, __mmask16(even << 15), second, _mm512_set1_epi32(1 << 16));
  }
  _mm512_storeu_si512(values, first);
  _mm512_storeu_si512(values + 32, second);
}

}  // namespace

void InverseQuantiseIntraBlockVeryWide(const int16_t* levels, int16_t* values, const QuantiserRule& rule) {
  __m512i first = ScaleLevels(Load(levels), rule.matrix, rule.q, 4, rule.bMpeg1);
  const __m512i second = ScaleLevels(Load(levels + 32), rule.matrix + 32, rule.q, 4, rule.bMpeg1);
  first = _mm512_mask_set1_epi16(first, 1, int16_t(levels[0] * (8 >> rule.nIntraDcPrecision)));
  StoreWithMismatchControl(first, second, values, rule.bMpeg1);
}

void InverseQuantiseNonIntraBlockVeryWide(const int16_t* levels, int16_t* values, const QuantiserRule& rule) {
  __m512i v[2];
  for (int i = 0; i < 2; ++i) {
    const __m512i level = Load(levels + 32 * i);
    // 2 level + sign(level); zero stays zero.
    const __mmask32 positive = _mm512_cmpgt_epi16_mask(level, _mm512_setzero_si512());
    const __mmask32 negative = _mm512_cmplt_epi16_mask(level, _mm512_setzero_si512());
    __m512i numerator = _mm512_add_epi16(level, level);
    numerator = _mm512_mask_add_epi16(numerator, positive, numerator, _mm512_set1_epi16(1));
    numerator = _mm512_mask_sub_epi16(numerator, negative, numerator, _mm512_set1_epi16(1));
    v[i] = ScaleLevels(numerator, rule.matrix + 32 * i, rule.q, 5, rule.bMpeg1);
  }
  StoreWithMismatchControl(v[0], v[1], values, rule.bMpeg1);
}

}  // namespace tovik
