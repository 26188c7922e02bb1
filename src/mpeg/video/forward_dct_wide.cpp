// The fixed-point forward DCT on 256-bit vectors, two blocks per pass: each
// 128-bit half holds one block and every step is the 128-bit form's step on
// both halves at once, so the arithmetic is the same, bit for bit. The whole
// file is built for AVX2 and runs only where HaveWideVectors().
#pragma GCC target("avx2")
#include <immintrin.h>

#include <cstddef>

#include "mpeg/video/forward_dct.h"
#include "mpeg/video/transpose_wide.h"

namespace tovik {

namespace {

inline __m256i MulHigh(__m256i x, int16_t k) { return _mm256_mulhi_epi16(x, _mm256_set1_epi16(k)); }
inline __m256i TimesCos4(__m256i x) { return _mm256_add_epi16(x, MulHigh(x, kForwardDctCos4MinusOne)); }
inline __m256i TimesTan3(__m256i x) { return _mm256_add_epi16(x, MulHigh(x, kForwardDctTan3MinusOne)); }

// r: the eight rows of two blocks' error; out: the first block's
// coefficients, the second's 64 values further on.
void TwoBlocks(__m256i r[8], const ForwardDctRowWeights& table, int16_t* out) {
  for (int i = 0; i < 8; ++i) r[i] = _mm256_slli_epi16(r[i], 3);

  const __m256i s07 = _mm256_add_epi16(r[0], r[7]), d07 = _mm256_sub_epi16(r[0], r[7]);
  const __m256i s16 = _mm256_add_epi16(r[1], r[6]), d16 = _mm256_sub_epi16(r[1], r[6]);
  const __m256i s25 = _mm256_add_epi16(r[2], r[5]), d25 = _mm256_sub_epi16(r[2], r[5]);
  const __m256i s34 = _mm256_add_epi16(r[3], r[4]), d34 = _mm256_sub_epi16(r[3], r[4]);
  const __m256i a = _mm256_add_epi16(s07, s34), b = _mm256_add_epi16(s16, s25);
  const __m256i c = _mm256_sub_epi16(s07, s34), d = _mm256_sub_epi16(s16, s25);
  __m256i y[8];
  y[0] = _mm256_add_epi16(a, b);
  y[4] = _mm256_sub_epi16(a, b);
  y[2] = _mm256_add_epi16(c, MulHigh(d, kForwardDctTan2));
  y[6] = _mm256_sub_epi16(MulHigh(c, kForwardDctTan2), d);
  const __m256i sum = TimesCos4(_mm256_add_epi16(d16, d25)), difference = TimesCos4(_mm256_sub_epi16(d16, d25));
  const __m256i A = _mm256_add_epi16(d07, sum), B = _mm256_sub_epi16(d07, sum);
  const __m256i C = _mm256_add_epi16(d34, difference), D = _mm256_sub_epi16(d34, difference);
  y[1] = _mm256_add_epi16(A, MulHigh(C, kForwardDctTan1));
  y[7] = _mm256_sub_epi16(MulHigh(A, kForwardDctTan1), C);
  y[3] = _mm256_sub_epi16(B, TimesTan3(D));
  y[5] = _mm256_add_epi16(TimesTan3(B), D);

  TransposeHalves(y);
  __m256i even[4], odd[4];
  for (int n = 0; n < 4; ++n) {
    even[n] = _mm256_add_epi16(y[n], y[7 - n]);
    odd[n] = _mm256_sub_epi16(y[n], y[7 - n]);
  }
  const __m256i pairs[2][2][2] = {
      {{_mm256_unpacklo_epi16(even[0], even[1]), _mm256_unpackhi_epi16(even[0], even[1])},
       {_mm256_unpacklo_epi16(even[2], even[3]), _mm256_unpackhi_epi16(even[2], even[3])}},
      {{_mm256_unpacklo_epi16(odd[0], odd[1]), _mm256_unpackhi_epi16(odd[0], odd[1])},
       {_mm256_unpacklo_epi16(odd[2], odd[3]), _mm256_unpackhi_epi16(odd[2], odd[3])}},
  };
  auto weights = [&](int v, int p, int h) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table.w[v][p][h])));
  };
  const __m256i rounding = _mm256_set1_epi32(1 << (kForwardDctRowShift - 1));
  __m256i x[8];
  for (int v = 0; v < 8; ++v) {
    const auto& p = pairs[v & 1];
    __m256i half[2];
    for (int h = 0; h < 2; ++h) {
      const __m256i s0 = _mm256_madd_epi16(p[0][h], weights(v, 0, h));
      const __m256i s1 = _mm256_madd_epi16(p[1][h], weights(v, 1, h));
      half[h] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_add_epi32(s0, s1), rounding), kForwardDctRowShift);
    }
    x[v] = _mm256_packs_epi32(half[0], half[1]);
  }
  TransposeHalves(x);
  for (int i = 0; i < 8; ++i) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * i), _mm256_castsi256_si128(x[i]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 64 + 8 * i), _mm256_extracti128_si256(x[i], 1));
  }
}

inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Source minus prediction of sixteen samples, the first eight to the low half.
inline __m256i Error(__m128i source, __m128i prediction) {
  return _mm256_sub_epi16(_mm256_cvtepu8_epi16(source), _mm256_cvtepu8_epi16(prediction));
}

}  // namespace

void ForwardDctMacroblockWide(const uint8_t* const source[3], const uint8_t* const prediction[3], int stride,
                              int16_t out[6 * 64]) {
  const ForwardDctRowWeights& table = ForwardDctRows();
  __m256i r[8];
  // Luma: the left and right quadrants are one 16-sample row.
  for (int half = 0; half < 2; ++half) {
    const uint8_t* s = source[0] + size_t(8 * half) * stride;
    const uint8_t* p = prediction[0] + size_t(8 * half) * stride;
    for (int i = 0; i < 8; ++i, s += stride, p += stride) r[i] = Error(Load16(s), Load16(p));
    TwoBlocks(r, table, out + 128 * half);
  }
  // Chroma: Cb and Cr side by side.
  const int chromaStride = stride / 2;
  for (int i = 0; i < 8; ++i) {
    const size_t offset = size_t(i) * chromaStride;
    r[i] = Error(_mm_unpacklo_epi64(Load8(source[1] + offset), Load8(source[2] + offset)),
                 _mm_unpacklo_epi64(Load8(prediction[1] + offset), Load8(prediction[2] + offset)));
  }
  TwoBlocks(r, table, out + 256);
}

}  // namespace tovik
