#include "mpeg/front/colour_convert.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tovik {
namespace {

// Offsets of 16.5 and 128.5 in the 15-bit fixed point of the sums.
constexpr int32_t kLumaOffset = 33 * 32768 / 2;
constexpr int32_t kChromaOffset = 257 * 32768 / 2;

// The sums are scaled by 219/256 (luma) and 224/256 (chroma); the division is
// an arithmetic shift, so negative chroma sums round towards minus infinity.
inline uint8_t LumaOf(int32_t b, int32_t g, int32_t r) {
  return static_cast<uint8_t>((((3736 * b + 19235 * g + 9798 * r) * 219 >> 8) + kLumaOffset) >> 15);
}
inline uint8_t CbOf(int32_t b, int32_t g, int32_t r) {
  return static_cast<uint8_t>((((16384 * b - 10846 * g - 5538 * r) * 224 >> 8) + kChromaOffset) >> 15);
}
inline uint8_t CrOf(int32_t b, int32_t g, int32_t r) {
  return static_cast<uint8_t>((((-2654 * b - 13730 * g + 16384 * r) * 224 >> 8) + kChromaOffset) >> 15);
}

void ConvertPixels(const uint8_t* bgr0, int32_t from, int32_t to, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  for (int32_t x = from; x < to; ++x) {
    const int32_t b = bgr0[4 * x], g = bgr0[4 * x + 1], r = bgr0[4 * x + 2];
    y[x] = LumaOf(b, g, r);
    cb[x] = CbOf(b, g, r);
    cr[x] = CrOf(b, g, r);
  }
}

#ifdef __SSE2__
// Two 16-bit coefficient pairs, (b, g) and (r, 0), for pmaddwd over pixels
// unpacked to (b, g, r, 0) words.
inline __m128i CoefficientPairs(int16_t cb, int16_t cg, int16_t cr) {
  return _mm_setr_epi16(cb, cg, cr, 0, cb, cg, cr, 0);
}

// Sum of a pixel's weighted components for four pixels: pmaddwd gives
// (b*cb + g*cg, r*cr) per pixel; adding the neighbouring lanes completes it.
inline __m128i WeightedSums(__m128i lo, __m128i hi, __m128i coefficients) {
  const __m128i a = _mm_madd_epi16(lo, coefficients);  // p0 bg, p0 r, p1 bg, p1 r
  const __m128i b = _mm_madd_epi16(hi, coefficients);  // p2 ..., p3 ...
  const __m128i even = _mm_castps_si128(
      _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i odd = _mm_castps_si128(
      _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
  return _mm_add_epi32(even, odd);
}

// x * 219 and x * 224 by shifts and adds (SSE2 has no 32-bit lane multiply).
inline __m128i Times219(__m128i x) {
  const __m128i x3 = _mm_add_epi32(x, _mm_slli_epi32(x, 1));          // 3x
  const __m128i x27 = _mm_add_epi32(x3, _mm_slli_epi32(x3, 3));       // 27x
  return _mm_add_epi32(_mm_slli_epi32(x27, 3), x3);                   // 216x + 3x
}
inline __m128i Times224(__m128i x) { return _mm_sub_epi32(_mm_slli_epi32(x, 8), _mm_slli_epi32(x, 5)); }

inline __m128i Finish(__m128i scaled, __m128i offset) {
  return _mm_srai_epi32(_mm_add_epi32(_mm_srai_epi32(scaled, 8), offset), 15);
}

// Packs two groups of four 32-bit results (all within 0..255) into 8 bytes.
inline void Store8(uint8_t* out, __m128i first, __m128i second) {
  const __m128i words = _mm_packs_epi32(first, second);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
}

// Converts pixels [0, n - n % 8) of one row; returns how many were done.
int32_t ConvertPixelsSse2(const uint8_t* bgr0, int32_t n, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lumaCoefficients = CoefficientPairs(3736, 19235, 9798);
  const __m128i cbCoefficients = CoefficientPairs(16384, -10846, -5538);
  const __m128i crCoefficients = CoefficientPairs(-2654, -13730, 16384);
  const __m128i lumaOffset = _mm_set1_epi32(kLumaOffset);
  const __m128i chromaOffset = _mm_set1_epi32(kChromaOffset);
  // The fourth byte is ignored: it may hold anything.
  const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
  int32_t x = 0;
  for (; x + 8 <= n; x += 8) {
    __m128i sums[3][2];
    for (int half = 0; half < 2; ++half) {
      const __m128i pixels = _mm_and_si128(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr0 + 4 * (x + 4 * half))), colourMask);
      const __m128i lo = _mm_unpacklo_epi8(pixels, zero);
      const __m128i hi = _mm_unpackhi_epi8(pixels, zero);
      sums[0][half] = Finish(Times219(WeightedSums(lo, hi, lumaCoefficients)), lumaOffset);
      sums[1][half] = Finish(Times224(WeightedSums(lo, hi, cbCoefficients)), chromaOffset);
      sums[2][half] = Finish(Times224(WeightedSums(lo, hi, crCoefficients)), chromaOffset);
    }
    Store8(y + x, sums[0][0], sums[0][1]);
    Store8(cb + x, sums[1][0], sums[1][1]);
    Store8(cr + x, sums[2][0], sums[2][1]);
  }
  return x;
}
#endif

}  // namespace

void ConvertFrameToYCbCr(const uint8_t* frame, int32_t width, int32_t height, int32_t stride,
                         uint8_t* y, uint8_t* cb, uint8_t* cr) {
  for (int32_t row = 0; row < height; ++row) {
    // The last row in memory is the top of the picture.
    const uint8_t* bgr0 = frame + static_cast<int64_t>(height - 1 - row) * stride;
    const int64_t at = static_cast<int64_t>(row) * width;
    int32_t done = 0;
#ifdef __SSE2__
    done = ConvertPixelsSse2(bgr0, width, y + at, cb + at, cr + at);
#endif
    ConvertPixels(bgr0, done, width, y + at, cb + at, cr + at);
  }
}

}  // namespace tovik
