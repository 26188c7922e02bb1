// The squared-difference measures and the activity on 256-bit vectors: two
// rows of the 16 x 16 block per register, with the same integer arithmetic as
// the 128-bit forms. The whole file is built for AVX2 and runs only where
// HaveWideVectors().
#pragma GCC target("avx2")
#include <immintrin.h>

#include "mpeg/video/block_sad.h"

namespace tovik {

namespace {

// The row at p and the one below it.
inline __m256i LoadRows(const uint8_t* p, int stride) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + stride)), 1);
}

// (a + b + c + d + 2) >> 2 from byte averages: with t1 = avg(a, b) and
// t2 = avg(c, d), avg(t1, t2) is one too high exactly when a + b or c + d was
// odd and t1 + t2 is odd.
inline __m256i CentreOfFour(__m256i a, __m256i b, __m256i c, __m256i d) {
  const __m256i t1 = _mm256_avg_epu8(a, b), t2 = _mm256_avg_epu8(c, d);
  const __m256i odd = _mm256_or_si256(_mm256_xor_si256(a, b), _mm256_xor_si256(c, d));
  const __m256i correction = _mm256_and_si256(_mm256_and_si256(odd, _mm256_xor_si256(t1, t2)), _mm256_set1_epi8(1));
  return _mm256_sub_epi8(_mm256_avg_epu8(t1, t2), correction);
}

// Two rows of 16 half-pel samples; kHx, kHy fixed so that the loops carry no branches.
template <int kHx, int kHy>
inline __m256i HalfPelRows(const uint8_t* ref, int stride) {
  const __m256i a = LoadRows(ref, stride);
  if (!kHx && !kHy) return a;
  if (!kHy) return _mm256_avg_epu8(a, LoadRows(ref + 1, stride));
  if (!kHx) return _mm256_avg_epu8(a, LoadRows(ref + stride, stride));
  return CentreOfFour(a, LoadRows(ref + 1, stride), LoadRows(ref + stride, stride), LoadRows(ref + stride + 1, stride));
}

inline __m256i HalfPelRowsOf(const uint8_t* ref, int stride, int hx, int hy) {
  if (hx && hy) return HalfPelRows<1, 1>(ref, stride);
  if (hx) return HalfPelRows<1, 0>(ref, stride);
  if (hy) return HalfPelRows<0, 1>(ref, stride);
  return HalfPelRows<0, 0>(ref, stride);
}

// Squared differences of 32 bytes, as eight 32-bit partial sums.
inline __m256i SquaredDifferences(__m256i x, __m256i y) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo = _mm256_sub_epi16(_mm256_unpacklo_epi8(x, zero), _mm256_unpacklo_epi8(y, zero));
  const __m256i hi = _mm256_sub_epi16(_mm256_unpackhi_epi8(x, zero), _mm256_unpackhi_epi8(y, zero));
  return _mm256_add_epi32(_mm256_madd_epi16(lo, lo), _mm256_madd_epi16(hi, hi));
}

inline int Total32(__m256i v) {
  __m128i x = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  x = _mm_add_epi32(x, _mm_srli_si128(x, 8));
  x = _mm_add_epi32(x, _mm_srli_si128(x, 4));
  return _mm_cvtsi128_si32(x);
}

template <int kHx, int kHy>
int SseFixed(const uint8_t* cur, const uint8_t* ref, int stride) {
  __m256i sum = _mm256_setzero_si256();
  for (int row = 0; row < 16; row += 2, cur += 2 * stride, ref += 2 * stride)
    sum = _mm256_add_epi32(sum, SquaredDifferences(LoadRows(cur, stride), HalfPelRows<kHx, kHy>(ref, stride)));
  return Total32(sum);
}

}  // namespace

int SseWide(const uint8_t* cur, const uint8_t* ref, int stride, int hx, int hy) {
  if (hx && hy) return SseFixed<1, 1>(cur, ref, stride);
  if (hx) return SseFixed<1, 0>(cur, ref, stride);
  if (hy) return SseFixed<0, 1>(cur, ref, stride);
  return SseFixed<0, 0>(cur, ref, stride);
}

int InterpolatedSseWide(const uint8_t* cur, const uint8_t* forward, int fhx, int fhy, const uint8_t* backward, int bhx,
                        int bhy, int stride) {
  __m256i sum = _mm256_setzero_si256();
  for (int row = 0; row < 16; row += 2, cur += 2 * stride, forward += 2 * stride, backward += 2 * stride) {
    const __m256i prediction =
        _mm256_avg_epu8(HalfPelRowsOf(forward, stride, fhx, fhy), HalfPelRowsOf(backward, stride, bhx, bhy));
    sum = _mm256_add_epi32(sum, SquaredDifferences(LoadRows(cur, stride), prediction));
  }
  return Total32(sum);
}

int ActivityWide(const uint8_t* cur, int stride) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i sum = zero, squares = zero;
  for (int row = 0; row < 16; row += 2, cur += 2 * stride) {
    const __m256i s = LoadRows(cur, stride);
    sum = _mm256_add_epi64(sum, _mm256_sad_epu8(s, zero));
    const __m256i lo = _mm256_unpacklo_epi8(s, zero), hi = _mm256_unpackhi_epi8(s, zero);
    squares = _mm256_add_epi32(squares, _mm256_add_epi32(_mm256_madd_epi16(lo, lo), _mm256_madd_epi16(hi, hi)));
  }
  const int total = Total32(sum);  // the 64-bit sums stay below 2^17: their low halves add up
  return Total32(squares) - static_cast<int>(int64_t{total} * total / 256);  // exceeds int when bright
}

}  // namespace tovik
