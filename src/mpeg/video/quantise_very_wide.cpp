// The packed quantisers on 512-bit vectors: thirty-two coefficients per step,
// sixteen float lanes per operation, with the same float arithmetic lane for
// lane as the 128-bit and 256-bit forms (see quantise.cpp for why the
// truncated float quotients are exact). Built for AVX-512 (F, BW); runs only
// where HaveVeryWideVectors().
#pragma GCC target("avx512f,avx512bw")
#include "mpeg/video/very_wide_intrinsics.h"

#include "mpeg/video/quantise.h"

namespace tovik {

namespace {

struct Quotients {
  __m512i lo, hi;  // int32 of coefficients 0-15 and 16-31 of the step
};

inline __m512i Widen(__m256i x) { return _mm512_cvtepu16_epi32(x); }
inline __m256i Low(__m512i x) { return _mm512_castsi512_si256(x); }
inline __m256i High(__m512i x) { return _mm512_extracti64x4_epi64(x, 1); }

// 64 |x| + (w | 1) in float.
inline __m512 OddNumerators(__m256i magnitude, __m256i oddWeights) {
  return _mm512_cvtepi32_ps(_mm512_add_epi32(_mm512_slli_epi32(Widen(magnitude), 6), Widen(oddWeights)));
}

// floor(n / (scale w)) as the truncated float quotient of the odd numerator
// 64 |x| + (w | 1) and the divisor 2 scale w.
[[gnu::always_inline]] inline Quotients WeightedQuotients(__m512i x, const uint16_t* w, int scale, const float* reciprocals) {
  const __m512i magnitude = _mm512_max_epi16(x, _mm512_sub_epi16(_mm512_setzero_si512(), x));  // -32768 reads as 32768
  const __m512i weights = _mm512_loadu_si512(w);
  const __m512i oddWeights = _mm512_or_si512(weights, _mm512_set1_epi16(1));
  const __m512 lo = OddNumerators(Low(magnitude), Low(oddWeights));
  const __m512 hi = OddNumerators(High(magnitude), High(oddWeights));
  if (reciprocals) {
    return {_mm512_cvttps_epi32(_mm512_mul_ps(lo, _mm512_loadu_ps(reciprocals))),
            _mm512_cvttps_epi32(_mm512_mul_ps(hi, _mm512_loadu_ps(reciprocals + 16)))};
  }
  const __m512 factor = _mm512_set1_ps(float(2 * scale));
  const __m512 divisorLo = _mm512_mul_ps(_mm512_cvtepi32_ps(Widen(Low(weights))), factor);
  const __m512 divisorHi = _mm512_mul_ps(_mm512_cvtepi32_ps(Widen(High(weights))), factor);
  return {_mm512_cvttps_epi32(_mm512_div_ps(lo, divisorLo)), _mm512_cvttps_epi32(_mm512_div_ps(hi, divisorHi))};
}

// Packs with signed saturation in coefficient order, clips to the limit and
// gives each level the sign of x.
__m512i SignedLevels(Quotients y, __m512i x, int limit) {
  __m512i levels = _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvtsepi32_epi16(y.lo)),
                                      _mm512_cvtsepi32_epi16(y.hi), 1);
  levels = _mm512_min_epi16(levels, _mm512_set1_epi16(int16_t(limit)));
  const __m512i negative = _mm512_srai_epi16(x, 15);
  return _mm512_sub_epi16(_mm512_xor_si512(levels, negative), negative);
}

// The intra second step: floor((y + offset) / 2q) as (2 (y + offset) + 1) / 4q.
inline __m512i SecondStep(__m512i y, __m512i oddOffset, __m512 inverse) {
  return _mm512_cvttps_epi32(
      _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_add_epi32(_mm512_add_epi32(y, y), oddOffset)), inverse));
}

}  // namespace

void QuantiseIntraBlockVeryWide(const int16_t* coefficients, int16_t* levels, const QuantiserRule& rule) {
  const int limit = rule.bMpeg1 ? 255 : 2047;
  const __m512i oddOffset = _mm512_set1_epi32(2 * ((3 * rule.q + 2) / 4) + 1);
  const __m512 inverse = _mm512_set1_ps(float(1.0 / (4 * rule.q)));
  for (int i = 0; i < 64; i += 32) {
    const __m512i x = _mm512_loadu_si512(coefficients + i);
    Quotients y = WeightedQuotients(x, rule.matrix + i, 1, rule.reciprocals ? rule.reciprocals + i : nullptr);
    y.lo = SecondStep(y.lo, oddOffset, inverse);
    y.hi = SecondStep(y.hi, oddOffset, inverse);
    __m512i out = SignedLevels(y, x, limit);
    // The DC goes in with its row: a narrow store under the next full loads
    // of the block would stall them.
    if (i == 0)
      out = _mm512_mask_mov_epi16(out, 1, _mm512_set1_epi16(QuantiseIntraDc(coefficients[0], rule.nIntraDcPrecision)));
    _mm512_storeu_si512(levels + i, out);
  }
}

bool QuantiseNonIntraBlockVeryWide(const int16_t* coefficients, int16_t* levels, const QuantiserRule& rule) {
  const int limit = rule.bMpeg1 ? 255 : 2047;
  __m512i any = _mm512_setzero_si512();
  for (int i = 0; i < 64; i += 32) {
    const __m512i x = _mm512_loadu_si512(coefficients + i);
    const __m512i out = SignedLevels(
        WeightedQuotients(x, rule.matrix + i, 2 * rule.q, rule.reciprocals ? rule.reciprocals + i : nullptr), x, limit);
    any = _mm512_or_si512(any, out);
    _mm512_storeu_si512(levels + i, out);
  }
  return _mm512_test_epi16_mask(any, any) != 0;
}

}  // namespace tovik
