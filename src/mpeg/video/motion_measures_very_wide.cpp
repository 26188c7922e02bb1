// The squared-difference measures and the activity on 512-bit vectors: four
// rows of the 16 x 16 block per register, with the same integer arithmetic as the 128-bit
// and 256-bit forms. The whole file is built for AVX-512 and runs only where
// HaveVeryWideVectors().
#pragma GCC target("avx512f,avx512bw,avx512vl")
#include "mpeg/video/very_wide_intrinsics.h"

#include <utility>

#include "mpeg/video/block_sad.h"

namespace tovik {

namespace {

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The row at p and the three below it.
inline __m512i LoadRows(const uint8_t* p, int stride) {
  const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(p)), Load16(p + stride), 1);
  const __m256i high =
      _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(p + 2 * stride)), Load16(p + 3 * stride), 1);
  return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

// (a + b + c + d + 2) >> 2 from byte averages: with t1 = avg(a, b) and
// t2 = avg(c, d), avg(t1, t2) is one too high exactly when a + b or c + d was
// odd and t1 + t2 is odd.
inline __m512i CentreOfFour(__m512i a, __m512i b, __m512i c, __m512i d) {
  const __m512i t1 = _mm512_avg_epu8(a, b), t2 = _mm512_avg_epu8(c, d);
  const __m512i odd = _mm512_or_si512(_mm512_xor_si512(a, b), _mm512_xor_si512(c, d));
  const __m512i correction = _mm512_and_si512(_mm512_and_si512(odd, _mm512_xor_si512(t1, t2)), _mm512_set1_epi8(1));
  return _mm512_sub_epi8(_mm512_avg_epu8(t1, t2), correction);
}

// Four rows of 16 half-pel samples; kHx, kHy fixed so that the loops carry no branches.
template <int kHx, int kHy>
inline __m512i HalfPelRows(const uint8_t* ref, int stride) {
  const __m512i a = LoadRows(ref, stride);
  if (!kHx && !kHy) return a;
  if (!kHy) return _mm512_avg_epu8(a, LoadRows(ref + 1, stride));
  if (!kHx) return _mm512_avg_epu8(a, LoadRows(ref + stride, stride));
  return CentreOfFour(a, LoadRows(ref + 1, stride), LoadRows(ref + stride, stride), LoadRows(ref + stride + 1, stride));
}

// Squared differences of 64 bytes, as sixteen 32-bit partial sums.
inline __m512i SquaredDifferences(__m512i x, __m512i y) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i lo = _mm512_sub_epi16(_mm512_unpacklo_epi8(x, zero), _mm512_unpacklo_epi8(y, zero));
  const __m512i hi = _mm512_sub_epi16(_mm512_unpackhi_epi8(x, zero), _mm512_unpackhi_epi8(y, zero));
  return _mm512_add_epi32(_mm512_madd_epi16(lo, lo), _mm512_madd_epi16(hi, hi));
}

template <int kHx, int kHy>
int SseFixed(const uint8_t* cur, const uint8_t* ref, int stride) {
  __m512i sum = _mm512_setzero_si512();
  for (int row = 0; row < 16; row += 4, cur += 4 * stride, ref += 4 * stride)
    sum = _mm512_add_epi32(sum, SquaredDifferences(LoadRows(cur, stride), HalfPelRows<kHx, kHy>(ref, stride)));
  return _mm512_reduce_add_epi32(sum);
}

template <int kFhx, int kFhy, int kBhx, int kBhy>
int InterpolatedSseFixed(const uint8_t* cur, const uint8_t* forward, const uint8_t* backward, int stride) {
  __m512i sum = _mm512_setzero_si512();
  for (int row = 0; row < 16; row += 4, cur += 4 * stride, forward += 4 * stride, backward += 4 * stride) {
    const __m512i prediction =
        _mm512_avg_epu8(HalfPelRows<kFhx, kFhy>(forward, stride), HalfPelRows<kBhx, kBhy>(backward, stride));
    sum = _mm512_add_epi32(sum, SquaredDifferences(LoadRows(cur, stride), prediction));
  }
  return _mm512_reduce_add_epi32(sum);
}

using InterpolatedSseForm = int (*)(const uint8_t*, const uint8_t*, const uint8_t*, int);

// The sixteen forms by fractions: index 8 fhx + 4 fhy + 2 bhx + bhy.
template <int... kCase>
constexpr InterpolatedSseForm kInterpolatedForms[] = {
    InterpolatedSseFixed<(kCase >> 3) & 1, (kCase >> 2) & 1, (kCase >> 1) & 1, kCase & 1>...};

template <int... kCase>
constexpr const InterpolatedSseForm* FormsOf(std::integer_sequence<int, kCase...>) {
  return kInterpolatedForms<kCase...>;
}

}  // namespace

int ActivityVeryWide(const uint8_t* cur, int stride) {
  const __m512i zero = _mm512_setzero_si512();
  __m512i sum = zero, squares = zero;
  for (int row = 0; row < 16; row += 4, cur += 4 * stride) {
    const __m512i s = LoadRows(cur, stride);
    sum = _mm512_add_epi64(sum, _mm512_sad_epu8(s, zero));
    const __m512i lo = _mm512_unpacklo_epi8(s, zero), hi = _mm512_unpackhi_epi8(s, zero);
    squares = _mm512_add_epi32(squares, _mm512_add_epi32(_mm512_madd_epi16(lo, lo), _mm512_madd_epi16(hi, hi)));
  }
  const int64_t total = _mm512_reduce_add_epi64(sum);
  return _mm512_reduce_add_epi32(squares) - static_cast<int>(total * total / 256);  // exceeds int when bright
}

int SseVeryWide(const uint8_t* cur, const uint8_t* ref, int stride, int hx, int hy) {
  if (hx && hy) return SseFixed<1, 1>(cur, ref, stride);
  if (hx) return SseFixed<1, 0>(cur, ref, stride);
  if (hy) return SseFixed<0, 1>(cur, ref, stride);
  return SseFixed<0, 0>(cur, ref, stride);
}

int InterpolatedSseVeryWide(const uint8_t* cur, const uint8_t* forward, int fhx, int fhy, const uint8_t* backward,
                            int bhx, int bhy, int stride) {
  static constexpr const InterpolatedSseForm* forms = FormsOf(std::make_integer_sequence<int, 16>{});
  return forms[8 * (fhx != 0) + 4 * (fhy != 0) + 2 * (bhx != 0) + (bhy != 0)](cur, forward, backward, stride);
}

}  // namespace tovik
