#pragma once
// The forward DCT's vector operations on 256-bit vectors, two blocks per pass,
// and the two chroma blocks of a macroblock side by side. Included only by
// files built for AVX2 or wider, inside their own anonymous namespace copy.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "mpeg/video/forward_dct_blocks.h"

namespace tovik {
namespace {

struct TwoBlocks {
  using V = __m256i;
  static V ShiftLeft16(V a, int n) { return _mm256_slli_epi16(a, n); }
  static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
  static V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
  static V MulHigh(V a, int16_t k) { return _mm256_mulhi_epi16(a, _mm256_set1_epi16(k)); }
  static V UnpackLow16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
  static V UnpackHigh16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
  static V UnpackLow32(V a, V b) { return _mm256_unpacklo_epi32(a, b); }
  static V UnpackHigh32(V a, V b) { return _mm256_unpackhi_epi32(a, b); }
  static V UnpackLow64(V a, V b) { return _mm256_unpacklo_epi64(a, b); }
  static V UnpackHigh64(V a, V b) { return _mm256_unpackhi_epi64(a, b); }
  static V MultiplyAddPairs(V a, const int16_t* weights) {
    return _mm256_madd_epi16(a, _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(weights))));
  }
  static V Splat32(int32_t x) { return _mm256_set1_epi32(x); }
  static V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
  static V ShiftRight32(V a, int n) { return _mm256_srai_epi32(a, n); }
  static V PackSaturate32(V a, V b) { return _mm256_packs_epi32(a, b); }
  static void StoreRows(const V x[8], int16_t* out) {
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * i), _mm256_castsi256_si128(x[i]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 64 + 8 * i), _mm256_extracti128_si256(x[i], 1));
    }
  }
};

inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Source minus prediction of sixteen samples, the first eight to the low half.
inline __m256i Error(__m128i source, __m128i prediction) {
  return _mm256_sub_epi16(_mm256_cvtepu8_epi16(source), _mm256_cvtepu8_epi16(prediction));
}

// The macroblock's Cb and Cr blocks (the chroma rows half the luma stride
// apart) side by side, into out and out + 64.
inline void ForwardDctOfChroma(const uint8_t* const source[3], const uint8_t* const prediction[3], int stride,
                               const ForwardDctRowWeights& table, int16_t* out) {
  const int chromaStride = stride / 2;
  __m256i r[8];
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) {
    const size_t offset = size_t(i) * chromaStride;
    r[i] = Error(_mm_unpacklo_epi64(Load8(source[1] + offset), Load8(source[2] + offset)),
                 _mm_unpacklo_epi64(Load8(prediction[1] + offset), Load8(prediction[2] + offset)));
  }
  ForwardDctOfLanes<TwoBlocks>(r, table, out);
}

}  // namespace
}  // namespace tovik
