#include "mpeg/video/quantise.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tovik {

const uint16_t kDefaultIntraMatrix[64] = {
    8,  16, 19, 22, 26, 27, 29, 34,  //
    16, 16, 22, 24, 27, 29, 34, 37,  //
    19, 22, 26, 27, 29, 34, 34, 38,  //
    22, 22, 26, 27, 29, 34, 37, 40,  //
    22, 26, 27, 29, 32, 35, 40, 48,  //
    26, 27, 29, 32, 35, 40, 48, 58,  //
    26, 27, 29, 34, 38, 46, 56, 69,  //
    27, 29, 35, 38, 46, 56, 69, 83,
};

int16_t QuantiseIntraDc(int x, int nIntraDcPrecision) {
  const int d = 8 >> nIntraDcPrecision;
  return int16_t(x >= 0 ? (x + d / 2) / d : -((d / 2 - x) / d));
}

void BuildQuantiserReciprocals(const uint16_t* matrix, int scale, float out[64]) {
  for (int i = 0; i < 64; ++i) out[i] = float(1.0 / (2.0 * scale * matrix[i]));
}

void BuildNonIntraMatrix(int nNonIntraMatrixSet, uint16_t matrix[64]) {
  static const uint16_t kFarCorner[5] = {27, 28, 30, 31, 33};  // row + column 10..14
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      uint16_t w = 16;
      if (NonIntraMatrixTransmitted(nNonIntraMatrixSet))
        w = r + c <= 9 ? uint16_t(16 + r + c) : kFarCorner[r + c - 10];
      matrix[8 * r + c] = w;
    }
  }
}

namespace {

int LevelLimit(const QuantiserRule& rule) { return rule.bMpeg1 ? 255 : 2047; }

int16_t WithSign(int magnitude, int x) { return int16_t(x < 0 ? -magnitude : magnitude); }

// Packed helpers, 8 coefficients at a time. floor(n / d) is taken as the
// truncated float quotient (2n + 1) / (2d): the true value lies at least
// 1/(2d) from an integer, and with 2n + 1 below 2^22 (|x| < 2^15, exact in
// float) a correctly rounded division, or a multiplication by a reciprocal
// rounded once (within 2^-23 relative), errs by less than 1/(4d).
struct Quotients {
  __m128i lo, hi;  // int32
};

// 2 (32 |x| + floor(w / 2)) + 1 = 64 |x| + (w | 1), in float.
void OddNumerators(__m128i x, const uint16_t* w, __m128& lo, __m128& hi) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i magnitude = _mm_max_epi16(x, _mm_sub_epi16(zero, x));  // -32768 reads as 32768 below
  const __m128i oddWeights = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w)), _mm_set1_epi16(1));
  lo = _mm_cvtepi32_ps(_mm_add_epi32(_mm_slli_epi32(_mm_unpacklo_epi16(magnitude, zero), 6),
                                     _mm_unpacklo_epi16(oddWeights, zero)));
  hi = _mm_cvtepi32_ps(_mm_add_epi32(_mm_slli_epi32(_mm_unpackhi_epi16(magnitude, zero), 6),
                                     _mm_unpackhi_epi16(oddWeights, zero)));
}

// The doubled divisors 2 scale w of 8 weights, in float.
void DoubledDivisors(const uint16_t* w, int scale, __m128& lo, __m128& hi) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
  const __m128 factor = _mm_set1_ps(float(2 * scale));
  lo = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(weights, zero)), factor);
  hi = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(weights, zero)), factor);
}

// floor(n / (scale w)) for the 8 coefficients at i.
Quotients WeightedQuotients(__m128i x, const uint16_t* w, int scale, const float* reciprocals) {
  __m128 lo, hi;
  OddNumerators(x, w, lo, hi);
  if (reciprocals) {
    return {_mm_cvttps_epi32(_mm_mul_ps(lo, _mm_loadu_ps(reciprocals))),
            _mm_cvttps_epi32(_mm_mul_ps(hi, _mm_loadu_ps(reciprocals + 4)))};
  }
  __m128 divisorLo, divisorHi;
  DoubledDivisors(w, scale, divisorLo, divisorHi);
  return {_mm_cvttps_epi32(_mm_div_ps(lo, divisorLo)), _mm_cvttps_epi32(_mm_div_ps(hi, divisorHi))};
}

// Packs, clips to the limit and gives each level the sign of x.
__m128i SignedLevels(Quotients y, __m128i x, int limit) {
  __m128i levels = _mm_packs_epi32(y.lo, y.hi);
  levels = _mm_min_epi16(levels, _mm_set1_epi16(int16_t(limit)));
  const __m128i negative = _mm_srai_epi16(x, 15);
  return _mm_sub_epi16(_mm_xor_si128(levels, negative), negative);
}

}  // namespace

void QuantiseIntraBlock(const int16_t* coefficients, int16_t* levels, const QuantiserRule& rule) {
  const int limit = LevelLimit(rule);
  const int q = rule.q;
  levels[0] = QuantiseIntraDc(coefficients[0], rule.nIntraDcPrecision);
  for (int i = 1; i < 64; ++i) {
    const int x = coefficients[i];
    const int w = rule.matrix[i];
    int y = (32 * std::abs(x) + w / 2) / w;
    y = (y + (3 * q + 2) / 4) / (2 * q);
    levels[i] = WithSign(std::min(y, limit), x);
  }
}

bool QuantiseNonIntraBlock(const int16_t* coefficients, int16_t* levels, const QuantiserRule& rule) {
  const int limit = LevelLimit(rule);
  bool any = false;
  for (int i = 0; i < 64; ++i) {
    const int x = coefficients[i];
    const int w = rule.matrix[i];
    const int y = std::min((32 * std::abs(x) + w / 2) / (2 * w * rule.q), limit);
    levels[i] = WithSign(y, x);
    any |= y != 0;
  }
  return any;
}

void QuantiseIntraBlockPacked(const int16_t* coefficients, int16_t* levels, const QuantiserRule& rule) {
  const int limit = LevelLimit(rule);
  // Second step: floor((y + offset) / 2q) as (2 (y + offset) + 1) / 4q.
  const __m128i oddOffset = _mm_set1_epi32(2 * ((3 * rule.q + 2) / 4) + 1);
  const __m128 inverse = _mm_set1_ps(float(1.0 / (4 * rule.q)));
  for (int i = 0; i < 64; i += 8) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + i));
    Quotients y = WeightedQuotients(x, rule.matrix + i, 1, rule.reciprocals ? rule.reciprocals + i : nullptr);
    y.lo = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_add_epi32(y.lo, y.lo), oddOffset)), inverse));
    y.hi = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_add_epi32(y.hi, y.hi), oddOffset)), inverse));
    __m128i out = SignedLevels(y, x, limit);
    // The DC goes in with its row: a narrow store under the next full loads
    // of the block would stall them.
    if (i == 0) out = _mm_insert_epi16(out, QuantiseIntraDc(coefficients[0], rule.nIntraDcPrecision), 0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(levels + i), out);
  }
}

bool QuantiseNonIntraBlockPacked(const int16_t* coefficients, int16_t* levels, const QuantiserRule& rule) {
  const int limit = LevelLimit(rule);
  __m128i any = _mm_setzero_si128();
  for (int i = 0; i < 64; i += 8) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + i));
    const Quotients y =
        WeightedQuotients(x, rule.matrix + i, 2 * rule.q, rule.reciprocals ? rule.reciprocals + i : nullptr);
    const __m128i out = SignedLevels(y, x, limit);
    any = _mm_or_si128(any, out);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(levels + i), out);
  }
  return _mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128())) != 0xFFFF;
}

void QuantiseIntraBlockDouble(const double* coefficients, int16_t* levels, const QuantiserRule& rule) {
  const int limit = LevelLimit(rule);
  const double d = 8 >> rule.nIntraDcPrecision;
  const double c0 = coefficients[0];
  const int dc = int(std::floor(std::fabs(c0) / d + 0.49999));
  levels[0] = int16_t(c0 < 0 ? -dc : dc);
  for (int i = 1; i < 64; ++i) {
    const double c = coefficients[i];
    const double y = std::floor(16.0 * std::fabs(c) / (rule.q * rule.matrix[i]) + 0.49999);
    const int magnitude = int(std::min(y, double(limit)));
    levels[i] = int16_t(c < 0 ? -magnitude : magnitude);
  }
}

bool QuantiseNonIntraBlockDouble(const double* coefficients, int16_t* levels, const QuantiserRule& rule) {
  const int limit = LevelLimit(rule);
  bool any = false;
  for (int i = 0; i < 64; ++i) {
    const double c = coefficients[i];
    const double y = std::floor(16.0 * std::fabs(c) / (rule.q * rule.matrix[i]));
    const int magnitude = int(std::min(y, double(limit)));
    levels[i] = int16_t(c < 0 ? -magnitude : magnitude);
    any |= magnitude != 0;
  }
  return any;
}

namespace {

int ClipReconstruction(int v) { return std::clamp(v, -2048, 2047); }

// MPEG-1 keeps every reconstructed non-zero value odd.
int Oddify(int v) {
  if (v != 0 && (v & 1) == 0) v += v > 0 ? -1 : 1;
  return v;
}

// MPEG-2 mismatch control: an even sum toggles the last coefficient's low bit.
void ControlMismatch(int16_t* values) {
  int sum = 0;
  for (int i = 0; i < 64; ++i) sum += values[i];
  if ((sum & 1) == 0) values[63] = int16_t(values[63] ^ 1);
}

}  // namespace

void InverseQuantiseIntraBlock(const int16_t* levels, int16_t* values, const QuantiserRule& rule) {
  values[0] = int16_t(levels[0] * (8 >> rule.nIntraDcPrecision));
  for (int i = 1; i < 64; ++i) {
    int v = levels[i] * rule.matrix[i] * rule.q / 16;
    if (rule.bMpeg1) v = Oddify(v);
    values[i] = int16_t(ClipReconstruction(v));
  }
  if (!rule.bMpeg1) ControlMismatch(values);
}

void InverseQuantiseNonIntraBlock(const int16_t* levels, int16_t* values, const QuantiserRule& rule) {
  for (int i = 0; i < 64; ++i) {
    const int level = levels[i];
    int v = 0;
    if (level != 0) {
      v = (2 * level + (level > 0 ? 1 : -1)) * rule.matrix[i] * rule.q / 32;
      if (rule.bMpeg1) v = Oddify(v);
    }
    values[i] = int16_t(ClipReconstruction(v));
  }
  if (!rule.bMpeg1) ControlMismatch(values);
}

namespace {

// |numerator| x (w q) / 2^shift truncated toward zero, odd-ified for MPEG-1,
// clipped, with the sign of the numerator; numerator magnitudes stay below
// 2^13 and w q below 2^15, so the products fit 32 bits.
__m128i ScaleLevels(__m128i numerator, const uint16_t* w, int q, int shift, bool mpeg1) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i negative = _mm_srai_epi16(numerator, 15);
  const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(numerator, negative), negative);
  const __m128i weights = _mm_mullo_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w)),
                                          _mm_set1_epi16(int16_t(q)));
  const __m128i productLow = _mm_mullo_epi16(magnitude, weights);
  const __m128i productHigh = _mm_mulhi_epu16(magnitude, weights);
  const __m128i count = _mm_cvtsi32_si128(shift);
  __m128i lo = _mm_srl_epi32(_mm_unpacklo_epi16(productLow, productHigh), count);
  __m128i hi = _mm_srl_epi32(_mm_unpackhi_epi16(productLow, productHigh), count);
  // Saturation keeps large values odd, so odd-ifying before the clip matches
  // the portable order; magnitudes clip to 2048 before signing, then the
  // signed clip brings the positive ones to 2047.
  __m128i v = _mm_packs_epi32(lo, hi);
  if (mpeg1) {
    // An even non-zero magnitude moves one step toward zero.
    const __m128i even = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(1)), zero);
    const __m128i nonZero = _mm_xor_si128(_mm_cmpeq_epi16(v, zero), _mm_set1_epi16(-1));
    v = _mm_add_epi16(v, _mm_and_si128(_mm_and_si128(even, nonZero), _mm_set1_epi16(-1)));
  }
  v = _mm_min_epi16(v, _mm_set1_epi16(2048));
  v = _mm_sub_epi16(_mm_xor_si128(v, negative), negative);
  return _mm_min_epi16(v, _mm_set1_epi16(2047));
}

// Stores the eight rows of values; for MPEG-2 first the mismatch control (an
// even sum toggles the last coefficient's low bit), done in the registers so
// that no narrow store sits under the inverse DCT's loads.
void StoreWithMismatchControl(__m128i v[8], int16_t* values, bool mpeg1) {
  if (!mpeg1) {
    // The parity of a sum is the xor of the low bits.
    __m128i parity = v[0];
    for (int i = 1; i < 8; ++i) parity = _mm_xor_si128(parity, v[i]);
    parity = _mm_xor_si128(parity, _mm_srli_si128(parity, 8));
    parity = _mm_xor_si128(parity, _mm_srli_si128(parity, 4));
    parity = _mm_xor_si128(parity, _mm_srli_si128(parity, 2));
    const int even = (_mm_cvtsi128_si32(parity) & 1) ^ 1;
    v[7] = _mm_xor_si128(v[7], _mm_set_epi16(int16_t(even), 0, 0, 0, 0, 0, 0, 0));
  }
  for (int i = 0; i < 8; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(values + 8 * i), v[i]);
}

}  // namespace

void InverseQuantiseIntraBlockPacked(const int16_t* levels, int16_t* values, const QuantiserRule& rule) {
  __m128i v[8];
  for (int i = 0; i < 8; ++i) {
    const __m128i level = _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + 8 * i));
    v[i] = ScaleLevels(level, rule.matrix + 8 * i, rule.q, 4, rule.bMpeg1);
  }
  v[0] = _mm_insert_epi16(v[0], levels[0] * (8 >> rule.nIntraDcPrecision), 0);
  StoreWithMismatchControl(v, values, rule.bMpeg1);
}

void InverseQuantiseNonIntraBlockPacked(const int16_t* levels, int16_t* values, const QuantiserRule& rule) {
  __m128i v[8];
  for (int i = 0; i < 8; ++i) {
    const __m128i level = _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + 8 * i));
    // 2 level + sign(level); zero stays zero.
    const __m128i sign = _mm_sub_epi16(_mm_cmpgt_epi16(_mm_setzero_si128(), level),
                                       _mm_cmpgt_epi16(level, _mm_setzero_si128()));
    const __m128i numerator = _mm_add_epi16(_mm_add_epi16(level, level), sign);
    v[i] = ScaleLevels(numerator, rule.matrix + 8 * i, rule.q, 5, rule.bMpeg1);
  }
  StoreWithMismatchControl(v, values, rule.bMpeg1);
}

}  // namespace tovik
