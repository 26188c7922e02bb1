// The packed quantisers and inverse quantisers on 256-bit vectors: sixteen
// coefficients per step where the 128-bit forms take eight, with the same
// arithmetic lane for lane (see quantise.cpp for why the truncated float
// quotients are exact).
// The whole file is built for AVX2 and runs only where HaveWideVectors().
#pragma GCC target("avx2")
#include <immintrin.h>

#include "mpeg/video/quantise.h"

namespace tovik {

namespace {

struct Quotients {
  __m256i lo, hi;  // int32 of coefficients 0-7 and 8-15 of the step
};

inline __m256i Widen(__m128i x) { return _mm256_cvtepu16_epi32(x); }

// floor(n / (scale w)) as the truncated float quotient of the odd numerator
// 2 (32 |x| + floor(w / 2)) + 1 = 64 |x| + (w | 1) and the divisor 2 scale w.
[[gnu::always_inline]] inline Quotients WeightedQuotients(__m256i x, const uint16_t* w, int scale, const float* reciprocals) {
  const __m256i magnitude = _mm256_max_epi16(x, _mm256_sub_epi16(_mm256_setzero_si256(), x));  // -32768 reads as 32768
  const __m256i weights = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
  const __m256i oddWeights = _mm256_or_si256(weights, _mm256_set1_epi16(1));
  auto numerators = [&](int half) {
    const __m128i m = half ? _mm256_extracti128_si256(magnitude, 1) : _mm256_castsi256_si128(magnitude);
    const __m128i o = half ? _mm256_extracti128_si256(oddWeights, 1) : _mm256_castsi256_si128(oddWeights);
    return _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_slli_epi32(Widen(m), 6), Widen(o)));
  };
  const __m256 lo = numerators(0), hi = numerators(1);
  if (reciprocals) {
    return {_mm256_cvttps_epi32(_mm256_mul_ps(lo, _mm256_loadu_ps(reciprocals))),
            _mm256_cvttps_epi32(_mm256_mul_ps(hi, _mm256_loadu_ps(reciprocals + 8)))};
  }
  const __m256 factor = _mm256_set1_ps(float(2 * scale));
  const __m256 divisorLo = _mm256_mul_ps(_mm256_cvtepi32_ps(Widen(_mm256_castsi256_si128(weights))), factor);
  const __m256 divisorHi = _mm256_mul_ps(_mm256_cvtepi32_ps(Widen(_mm256_extracti128_si256(weights, 1))), factor);
  return {_mm256_cvttps_epi32(_mm256_div_ps(lo, divisorLo)), _mm256_cvttps_epi32(_mm256_div_ps(hi, divisorHi))};
}

// Packs in coefficient order, clips to the limit and gives each level the sign of x.
__m256i SignedLevels(Quotients y, __m256i x, int limit) {
  __m256i levels = _mm256_permute4x64_epi64(_mm256_packs_epi32(y.lo, y.hi), 0xD8);
  levels = _mm256_min_epi16(levels, _mm256_set1_epi16(int16_t(limit)));
  const __m256i negative = _mm256_srai_epi16(x, 15);
  return _mm256_sub_epi16(_mm256_xor_si256(levels, negative), negative);
}

inline __m256i Load(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store(int16_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// The 128-bit ScaleLevels of quantise.cpp, sixteen values at a time:
// |numerator| x (w q) / 2^shift truncated, odd-ified for MPEG-1, clipped,
// signed. The word unpacks and the pack stay within their lanes, so the
// values come out in coefficient order.
__m256i ScaleLevels(__m256i numerator, const uint16_t* w, int q, int shift, bool mpeg1) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i negative = _mm256_srai_epi16(numerator, 15);
  const __m256i magnitude = _mm256_sub_epi16(_mm256_xor_si256(numerator, negative), negative);
  const __m256i weights = _mm256_mullo_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(w)),
                                             _mm256_set1_epi16(int16_t(q)));
  const __m256i productLow = _mm256_mullo_epi16(magnitude, weights);
  const __m256i productHigh = _mm256_mulhi_epu16(magnitude, weights);
  const __m128i count = _mm_cvtsi32_si128(shift);
  const __m256i lo = _mm256_srl_epi32(_mm256_unpacklo_epi16(productLow, productHigh), count);
  const __m256i hi = _mm256_srl_epi32(_mm256_unpackhi_epi16(productLow, productHigh), count);
  __m256i v = _mm256_packs_epi32(lo, hi);
  if (mpeg1) {
    // An even non-zero magnitude moves one step toward zero.
    const __m256i even = _mm256_cmpeq_epi16(_mm256_and_si256(v, _mm256_set1_epi16(1)), zero);
    const __m256i nonZero = _mm256_xor_si256(_mm256_cmpeq_epi16(v, zero), _mm256_set1_epi16(-1));
    v = _mm256_add_epi16(v, _mm256_and_si256(even, nonZero));
  }
  v = _mm256_min_epi16(v, _mm256_set1_epi16(2048));
  v = _mm256_sub_epi16(_mm256_xor_si256(v, negative), negative);
  return _mm256_min_epi16(v, _mm256_set1_epi16(2047));
}

// Stores the four steps of values; for MPEG-2 first the mismatch control
// (an even sum toggles the last coefficient's low bit) in the registers.
[[gnu::always_inline]] inline void StoreWithMismatchControl(__m256i v[4], int16_t* values, bool mpeg1) {
  if (!mpeg1) {
    // The parity of a sum is the xor of the low bits.
    const __m256i all = _mm256_xor_si256(_mm256_xor_si256(v[0], v[1]), _mm256_xor_si256(v[2], v[3]));
    __m128i parity = _mm_xor_si128(_mm256_castsi256_si128(all), _mm256_extracti128_si256(all, 1));
    parity = _mm_xor_si128(parity, _mm_srli_si128(parity, 8));
    parity = _mm_xor_si128(parity, _mm_srli_si128(parity, 4));
    parity = _mm_xor_si128(parity, _mm_srli_si128(parity, 2));
    const int even = (_mm_cvtsi128_si32(parity) & 1) ^ 1;
    v[3] = _mm256_xor_si256(v[3], _mm256_set_epi16(int16_t(even), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  }
  for (int i = 0; i < 4; ++i) Store(values + 16 * i, v[i]);
}

}  // namespace

void QuantiseIntraBlockWide(const int16_t* coefficients, int16_t* levels, const QuantiserRule& rule) {
  const int limit = rule.bMpeg1 ? 255 : 2047;
  // Second step: floor((y + offset) / 2q) as (2 (y + offset) + 1) / 4q.
  const __m256i oddOffset = _mm256_set1_epi32(2 * ((3 * rule.q + 2) / 4) + 1);
  const __m256 inverse = _mm256_set1_ps(float(1.0 / (4 * rule.q)));
  auto secondStep = [&](__m256i y) {
    return _mm256_cvttps_epi32(
        _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_add_epi32(y, y), oddOffset)), inverse));
  };
  for (int i = 0; i < 64; i += 16) {
    const __m256i x = Load(coefficients + i);
    Quotients y = WeightedQuotients(x, rule.matrix + i, 1, rule.reciprocals ? rule.reciprocals + i : nullptr);
    y.lo = secondStep(y.lo);
    y.hi = secondStep(y.hi);
    __m256i out = SignedLevels(y, x, limit);
    // The DC goes in with its row: a narrow store under the next full loads
    // of the block would stall them.
    if (i == 0) out = _mm256_insert_epi16(out, QuantiseIntraDc(coefficients[0], rule.nIntraDcPrecision), 0);
    Store(levels + i, out);
  }
}

bool QuantiseNonIntraBlockWide(const int16_t* coefficients, int16_t* levels, const QuantiserRule& rule) {
  const int limit = rule.bMpeg1 ? 255 : 2047;
  __m256i any = _mm256_setzero_si256();
  for (int i = 0; i < 64; i += 16) {
    const __m256i x = Load(coefficients + i);
    const __m256i out = SignedLevels(
        WeightedQuotients(x, rule.matrix + i, 2 * rule.q, rule.reciprocals ? rule.reciprocals + i : nullptr), x, limit);
    any = _mm256_or_si256(any, out);
    Store(levels + i, out);
  }
  return !_mm256_testz_si256(any, any);
}

void InverseQuantiseIntraBlockWide(const int16_t* levels, int16_t* values, const QuantiserRule& rule) {
  __m256i v[4];
  for (int i = 0; i < 4; ++i) v[i] = ScaleLevels(Load(levels + 16 * i), rule.matrix + 16 * i, rule.q, 4, rule.bMpeg1);
  v[0] = _mm256_insert_epi16(v[0], int16_t(levels[0] * (8 >> rule.nIntraDcPrecision)), 0);
  StoreWithMismatchControl(v, values, rule.bMpeg1);
}

void InverseQuantiseNonIntraBlockWide(const int16_t* levels, int16_t* values, const QuantiserRule& rule) {
  __m256i v[4];
  for (int i = 0; i < 4; ++i) {
    const __m256i level = Load(levels + 16 * i);
    // 2 level + sign(level); zero stays zero.
    const __m256i sign = _mm256_sub_epi16(_mm256_cmpgt_epi16(_mm256_setzero_si256(), level),
                                          _mm256_cmpgt_epi16(level, _mm256_setzero_si256()));
    v[i] = ScaleLevels(_mm256_add_epi16(_mm256_add_epi16(level, level), sign), rule.matrix + 16 * i, rule.q, 5,
                       rule.bMpeg1);
  }
  StoreWithMismatchControl(v, values, rule.bMpeg1);
}

}  // namespace tovik
