// The fixed-point forward DCT on 512-bit vectors: the four luma blocks of a
// macroblock in one pass, one in each 128-bit quarter, then the two chroma
// blocks on 256-bit vectors with the 32 registers of AVX-512. The whole file
// is built for AVX-512 and runs only where HaveVeryWideVectors().
#pragma GCC target("avx512f,avx512bw,avx512vl")
#include "mpeg/video/very_wide_intrinsics.h"

#include <cstddef>

#include "mpeg/video/forward_dct.h"
#include "mpeg/video/forward_dct_two_blocks.h"

namespace tovik {

namespace {

struct FourBlocks {
  using V = __m512i;
  static V ShiftLeft16(V a, int n) { return _mm512_slli_epi16(a, n); }
  static V Add16(V a, V b) { return _mm512_add_epi16(a, b); }
  static V Sub16(V a, V b) { return _mm512_sub_epi16(a, b); }
  static V MulHigh(V a, int16_t k) { return _mm512_mulhi_epi16(a, _mm512_set1_epi16(k)); }
  static V UnpackLow16(V a, V b) { return _mm512_unpacklo_epi16(a, b); }
  static V UnpackHigh16(V a, V b) { return _mm512_unpackhi_epi16(a, b); }
  static V UnpackLow32(V a, V b) { return _mm512_unpacklo_epi32(a, b); }
  static V UnpackHigh32(V a, V b) { return _mm512_unpackhi_epi32(a, b); }
  static V UnpackLow64(V a, V b) { return _mm512_unpacklo_epi64(a, b); }
  static V UnpackHigh64(V a, V b) { return _mm512_unpackhi_epi64(a, b); }
  static V MultiplyAddPairs(V a, const int16_t* weights) {
    return _mm512_madd_epi16(a, _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(weights))));
  }
  static V Splat32(int32_t x) { return _mm512_set1_epi32(x); }
  static V Add32(V a, V b) { return _mm512_add_epi32(a, b); }
  static V ShiftRight32(V a, int n) { return _mm512_srai_epi32(a, n); }
  static V PackSaturate32(V a, V b) { return _mm512_packs_epi32(a, b); }
  static void StoreRows(const V x[8], int16_t* out) {
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
      Store(out + 8 * i, _mm512_castsi512_si128(x[i]));
      Store(out + 64 + 8 * i, _mm512_extracti32x4_epi32(x[i], 1));
      Store(out + 128 + 8 * i, _mm512_extracti32x4_epi32(x[i], 2));
      Store(out + 192 + 8 * i, _mm512_extracti32x4_epi32(x[i], 3));
    }
  }
  static void Store(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
};

// Sixteen samples of a row and the sixteen eight rows below it.
inline __m256i RowAndRowBelow(const uint8_t* p, int stride) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(p)), Load16(p + size_t(8) * stride), 1);
}

}  // namespace

void ForwardDctMacroblockVeryWide(const uint8_t* const source[3], const uint8_t* const prediction[3], int stride,
                                  int16_t out[6 * 64]) {
  const ForwardDctRowWeights& table = ForwardDctRows();
  // Luma: row i of the top quadrants and row i of the bottom ones, in block order.
  const uint8_t* s = source[0];
  const uint8_t* p = prediction[0];
  __m512i r[8];
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i, s += stride, p += stride)
    r[i] = _mm512_sub_epi16(_mm512_cvtepu8_epi16(RowAndRowBelow(s, stride)),
                            _mm512_cvtepu8_epi16(RowAndRowBelow(p, stride)));
  ForwardDctOfLanes<FourBlocks>(r, table, out);
  ForwardDctOfChroma(source, prediction, stride, table, out + 256);
}

}  // namespace tovik
