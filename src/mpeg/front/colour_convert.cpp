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
// Four pixels' sums c_b B + c_g G + c_r R: each pixel lane is split into the
// words (B, G) and (R, 0), so that two pmaddwd give whole sums.
struct PixelWords {
  __m128i blueGreen;
  __m128i red;
};

inline PixelWords SplitPixels(__m128i pixels) {
  const __m128i lowByte = _mm_set1_epi32(0xFF);
  const __m128i blue = _mm_and_si128(pixels, lowByte);
  const __m128i green = _mm_and_si128(_mm_slli_epi32(pixels, 8), _mm_set1_epi32(0xFF0000));
  return {_mm_or_si128(blue, green), _mm_and_si128(_mm_srli_epi32(pixels, 16), lowByte)};
}

inline __m128i Sums(const PixelWords& p, __m128i blueGreenWeights, __m128i redWeights) {
  return _mm_add_epi32(_mm_madd_epi16(p.blueGreen, blueGreenWeights), _mm_madd_epi16(p.red, redWeights));
}

// ((S * 219 >> 8) + offset) >> 15 is (219 S + 256 offset) >> 23; SSE2 has no
// 32-bit lane multiply, so 219 S is built from shifts.
inline __m128i Luma(__m128i sums) {
  const __m128i x3 = _mm_add_epi32(sums, _mm_slli_epi32(sums, 1));  // 3 S
  const __m128i x27 = _mm_add_epi32(x3, _mm_slli_epi32(x3, 3));     // 27 S
  const __m128i x219 = _mm_add_epi32(_mm_slli_epi32(x27, 3), x3);   // 216 S + 3 S
  return _mm_srai_epi32(_mm_add_epi32(x219, _mm_set1_epi32(kLumaOffset * 256)), 23);
}

// ((S * 224 >> 8) + offset) >> 15 is (7 S + 8 offset) >> 18, as 224/256 is 7/8.
inline __m128i Chroma(__m128i sums) {
  const __m128i x7 = _mm_sub_epi32(_mm_slli_epi32(sums, 3), sums);
  return _mm_srai_epi32(_mm_add_epi32(x7, _mm_set1_epi32(kChromaOffset * 8)), 18);
}

// Packs two groups of four 32-bit results (all within 0..255) into 8 bytes.
inline void Store8(uint8_t* out, __m128i first, __m128i second) {
  const __m128i words = _mm_packs_epi32(first, second);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(words, words));
}

inline __m128i WeightPair(int16_t first, int16_t second) {
  return _mm_setr_epi16(first, second, first, second, first, second, first, second);
}

// Converts pixels [0, n - n % 8) of one row; returns how many were done.
int32_t ConvertPixelsSse2(const uint8_t* bgr0, int32_t n, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  const __m128i lumaBg = WeightPair(3736, 19235), lumaR = WeightPair(9798, 0);
  const __m128i cbBg = WeightPair(16384, -10846), cbR = WeightPair(-5538, 0);
  const __m128i crBg = WeightPair(-2654, -13730), crR = WeightPair(16384, 0);
  int32_t x = 0;
  for (; x + 8 <= n; x += 8) {
    const PixelWords a = SplitPixels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr0 + 4 * x)));
    const PixelWords b = SplitPixels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr0 + 4 * x + 16)));
    Store8(y + x, Luma(Sums(a, lumaBg, lumaR)), Luma(Sums(b, lumaBg, lumaR)));
    Store8(cb + x, Chroma(Sums(a, cbBg, cbR)), Chroma(Sums(b, cbBg, cbR)));
    Store8(cr + x, Chroma(Sums(a, crBg, crR)), Chroma(Sums(b, crBg, crR)));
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
