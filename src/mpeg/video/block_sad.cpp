#include "mpeg/video/block_sad.h"

#include <emmintrin.h>

#include <cstdlib>

namespace tovik {

namespace {

// Half-pel sample of row `ref` at column i.
inline int HalfPelSample(const uint8_t* ref, int stride, int hx, int hy, int i) {
  const uint8_t* a = ref + i;
  if (hx && hy) return (a[0] + a[1] + a[stride] + a[stride + 1] + 2) >> 2;
  if (hx) return (a[0] + a[1] + 1) >> 1;
  if (hy) return (a[0] + a[stride] + 1) >> 1;
  return a[0];
}

int SadPortable(const uint8_t* cur, const uint8_t* ref, int stride, int limit) {
  int sum = 0;
  for (int row = 0; row < 16; ++row, cur += stride, ref += stride) {
    for (int i = 0; i < 16; ++i) sum += std::abs(cur[i] - ref[i]);
    if (sum > limit) break;
  }
  return sum;
}

int HalfPelSadPortable(const uint8_t* cur, const uint8_t* ref, int stride, int hx, int hy, int limit) {
  int sum = 0;
  for (int row = 0; row < 16; ++row, cur += stride, ref += stride) {
    for (int i = 0; i < 16; ++i) sum += std::abs(cur[i] - HalfPelSample(ref, stride, hx, hy, i));
    if (sum > limit) break;
  }
  return sum;
}

int SsePortable(const uint8_t* cur, const uint8_t* ref, int stride, int hx, int hy) {
  int sum = 0;
  for (int row = 0; row < 16; ++row, cur += stride, ref += stride)
    for (int i = 0; i < 16; ++i) {
      const int d = cur[i] - HalfPelSample(ref, stride, hx, hy, i);
      sum += d * d;
    }
  return sum;
}

int InterpolatedSsePortable(const uint8_t* cur, const uint8_t* forward, int fhx, int fhy,
                            const uint8_t* backward, int bhx, int bhy, int stride) {
  int sum = 0;
  for (int row = 0; row < 16; ++row, cur += stride, forward += stride, backward += stride)
    for (int i = 0; i < 16; ++i) {
      const int f = HalfPelSample(forward, stride, fhx, fhy, i);
      const int b = HalfPelSample(backward, stride, bhx, bhy, i);
      const int d = cur[i] - ((f + b + 1) >> 1);
      sum += d * d;
    }
  return sum;
}

int ActivityPortable(const uint8_t* cur, int stride) {
  int sum = 0, squares = 0;
  for (int row = 0; row < 16; ++row, cur += stride)
    for (int i = 0; i < 16; ++i) {
      sum += cur[i];
      squares += cur[i] * cur[i];
    }
  return squares - (sum * sum) / 256;
}

// Packed forms.

inline __m128i LoadRow(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline int Total(__m128i sadPair) {
  return _mm_cvtsi128_si32(_mm_add_epi32(sadPair, _mm_srli_si128(sadPair, 8)));
}

// The 16 half-pel samples of one row.
inline __m128i HalfPelRow(const uint8_t* ref, int stride, int hx, int hy) {
  const __m128i a = LoadRow(ref);
  if (!hx && !hy) return a;
  if (!hy) return _mm_avg_epu8(a, LoadRow(ref + 1));
  if (!hx) return _mm_avg_epu8(a, LoadRow(ref + stride));
  const __m128i zero = _mm_setzero_si128();
  const __m128i b = LoadRow(ref + 1), c = LoadRow(ref + stride), d = LoadRow(ref + stride + 1);
  const __m128i two = _mm_set1_epi16(2);
  const __m128i lo = _mm_srli_epi16(
      _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero)),
                                  _mm_add_epi16(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero))),
                    two),
      2);
  const __m128i hi = _mm_srli_epi16(
      _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero)),
                                  _mm_add_epi16(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero))),
                    two),
      2);
  return _mm_packus_epi16(lo, hi);
}

// Squared differences of 16 bytes, as four 32-bit partial sums.
inline __m128i SquaredDifferences(__m128i x, __m128i y) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero));
  const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero));
  return _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi));
}

inline int Total32(__m128i v) {
  v = _mm_add_epi32(v, _mm_srli_si128(v, 8));
  v = _mm_add_epi32(v, _mm_srli_si128(v, 4));
  return _mm_cvtsi128_si32(v);
}

int SadPacked(const uint8_t* cur, const uint8_t* ref, int stride, int limit) {
  __m128i sum = _mm_setzero_si128();
  for (int row = 0; row < 16; ++row, cur += stride, ref += stride) {
    sum = _mm_add_epi32(sum, _mm_sad_epu8(LoadRow(cur), LoadRow(ref)));
    const int partial = Total(sum);
    if (partial > limit) return partial;
  }
  return Total(sum);
}

int HalfPelSadPacked(const uint8_t* cur, const uint8_t* ref, int stride, int hx, int hy, int limit) {
  __m128i sum = _mm_setzero_si128();
  for (int row = 0; row < 16; ++row, cur += stride, ref += stride) {
    sum = _mm_add_epi32(sum, _mm_sad_epu8(LoadRow(cur), HalfPelRow(ref, stride, hx, hy)));
    const int partial = Total(sum);
    if (partial > limit) return partial;
  }
  return Total(sum);
}

int SsePacked(const uint8_t* cur, const uint8_t* ref, int stride, int hx, int hy) {
  __m128i sum = _mm_setzero_si128();
  for (int row = 0; row < 16; ++row, cur += stride, ref += stride)
    sum = _mm_add_epi32(sum, SquaredDifferences(LoadRow(cur), HalfPelRow(ref, stride, hx, hy)));
  return Total32(sum);
}

int InterpolatedSsePacked(const uint8_t* cur, const uint8_t* forward, int fhx, int fhy,
                          const uint8_t* backward, int bhx, int bhy, int stride) {
  __m128i sum = _mm_setzero_si128();
  for (int row = 0; row < 16; ++row, cur += stride, forward += stride, backward += stride) {
    const __m128i prediction =
        _mm_avg_epu8(HalfPelRow(forward, stride, fhx, fhy), HalfPelRow(backward, stride, bhx, bhy));
    sum = _mm_add_epi32(sum, SquaredDifferences(LoadRow(cur), prediction));
  }
  return Total32(sum);
}

int ActivityPacked(const uint8_t* cur, int stride) {
  const __m128i zero = _mm_setzero_si128();
  __m128i sum = zero, squares = zero;
  for (int row = 0; row < 16; ++row, cur += stride) {
    const __m128i s = LoadRow(cur);
    sum = _mm_add_epi32(sum, _mm_sad_epu8(s, zero));
    const __m128i lo = _mm_unpacklo_epi8(s, zero), hi = _mm_unpackhi_epi8(s, zero);
    squares = _mm_add_epi32(squares, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
  }
  const int total = Total(sum);
  return Total32(squares) - (total * total) / 256;
}

}  // namespace

const MotionMeasures kPackedMeasures = {SadPacked, HalfPelSadPacked, SsePacked, InterpolatedSsePacked,
                                        ActivityPacked};
const MotionMeasures kVariant3Measures = {SadPacked, HalfPelSadPacked, SsePortable,
                                          InterpolatedSsePortable, ActivityPortable};
const MotionMeasures kPortableMeasures = {SadPortable, HalfPelSadPortable, SsePortable,
                                          InterpolatedSsePortable, ActivityPortable};

}  // namespace tovik
