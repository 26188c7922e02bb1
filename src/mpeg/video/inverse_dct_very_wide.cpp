// The fixed-point inverse DCT of four blocks at once on 512-bit vectors: each
// 128-bit quarter holds one block and takes the 128-bit form's steps, with
// the same arithmetic step for step. Built for AVX-512 (F, BW); runs only
// where HaveVeryWideVectors().
#pragma GCC target("avx512f,avx512bw")
#include "mpeg/video/very_wide_intrinsics.h"

#include "mpeg/video/inverse_dct.h"

namespace tovik {

namespace {

// round(2^14 sqrt(2) cos(k pi / 16)); k = 4 is the DC weight 16384.
constexpr int16_t W1 = 22725, W2 = 21407, W3 = 19266, W4 = 16384, W5 = 12873, W6 = 8867, W7 = 4520;

inline __m512i Pair(int16_t first, int16_t second) {
  return _mm512_set1_epi32(int32_t(uint16_t(first)) | int32_t(uint32_t(uint16_t(second)) << 16));
}

// The 8 x 8 transpose of each quarter's block.
inline void TransposeQuarters(__m512i r[8]) {
  const __m512i a0 = _mm512_unpacklo_epi16(r[0], r[1]), a1 = _mm512_unpackhi_epi16(r[0], r[1]);
  const __m512i a2 = _mm512_unpacklo_epi16(r[2], r[3]), a3 = _mm512_unpackhi_epi16(r[2], r[3]);
  const __m512i a4 = _mm512_unpacklo_epi16(r[4], r[5]), a5 = _mm512_unpackhi_epi16(r[4], r[5]);
  const __m512i a6 = _mm512_unpacklo_epi16(r[6], r[7]), a7 = _mm512_unpackhi_epi16(r[6], r[7]);
  const __m512i b0 = _mm512_unpacklo_epi32(a0, a2), b1 = _mm512_unpackhi_epi32(a0, a2);
  const __m512i b2 = _mm512_unpacklo_epi32(a1, a3), b3 = _mm512_unpackhi_epi32(a1, a3);
  const __m512i b4 = _mm512_unpacklo_epi32(a4, a6), b5 = _mm512_unpackhi_epi32(a4, a6);
  const __m512i b6 = _mm512_unpacklo_epi32(a5, a7), b7 = _mm512_unpackhi_epi32(a5, a7);
  r[0] = _mm512_unpacklo_epi64(b0, b4);
  r[1] = _mm512_unpackhi_epi64(b0, b4);
  r[2] = _mm512_unpacklo_epi64(b1, b5);
  r[3] = _mm512_unpackhi_epi64(b1, b5);
  r[4] = _mm512_unpacklo_epi64(b2, b6);
  r[5] = _mm512_unpackhi_epi64(b2, b6);
  r[6] = _mm512_unpacklo_epi64(b3, b7);
  r[7] = _mm512_unpackhi_epi64(b3, b7);
}

// The butterflies of one 1-D pass on lines paired by frequency (0 with 4,
// 2 with 6, 1 with 3, 5 with 7, as 16-bit pairs): samples[n] gets sample n,
// 32 bits, rounded and shifted right by `shift`.
inline void Butterflies(__m512i p04, __m512i p26, __m512i p13, __m512i p57, int shift, __m512i samples[8]) {
  const __m512i rounding = _mm512_set1_epi32(1 << (shift - 1));
  const __m512i a0 = _mm512_add_epi32(_mm512_madd_epi16(p04, Pair(W4, W4)), rounding);
  const __m512i a1 = _mm512_add_epi32(_mm512_madd_epi16(p04, Pair(W4, int16_t(-W4))), rounding);
  const __m512i b0 = _mm512_madd_epi16(p26, Pair(W2, W6));
  const __m512i b1 = _mm512_madd_epi16(p26, Pair(W6, int16_t(-W2)));
  const __m512i even[4] = {_mm512_add_epi32(a0, b0), _mm512_add_epi32(a1, b1), _mm512_sub_epi32(a1, b1),
                           _mm512_sub_epi32(a0, b0)};
  const __m512i odd[4] = {
      _mm512_add_epi32(_mm512_madd_epi16(p13, Pair(W1, W3)), _mm512_madd_epi16(p57, Pair(W5, W7))),
      _mm512_add_epi32(_mm512_madd_epi16(p13, Pair(W3, int16_t(-W7))),
                       _mm512_madd_epi16(p57, Pair(int16_t(-W1), int16_t(-W5)))),
      _mm512_add_epi32(_mm512_madd_epi16(p13, Pair(W5, int16_t(-W1))), _mm512_madd_epi16(p57, Pair(W7, W3))),
      _mm512_add_epi32(_mm512_madd_epi16(p13, Pair(W7, int16_t(-W5))), _mm512_madd_epi16(p57, Pair(W3, int16_t(-W1)))),
  };
  const __m128i count = _mm_cvtsi32_si128(shift);
  for (int n = 0; n < 4; ++n) {
    samples[n] = _mm512_sra_epi32(_mm512_add_epi32(even[n], odd[n]), count);
    samples[7 - n] = _mm512_sra_epi32(_mm512_sub_epi32(even[n], odd[n]), count);
  }
}

// The 1-D pass of the 128-bit form in every quarter: r[k] holds frequency k
// of eight lines of each block; on return r[n] holds sample n.
void PassOfFour(__m512i r[8], int shift) {
  __m512i low[8], high[8];
  Butterflies(_mm512_unpacklo_epi16(r[0], r[4]), _mm512_unpacklo_epi16(r[2], r[6]), _mm512_unpacklo_epi16(r[1], r[3]),
              _mm512_unpacklo_epi16(r[5], r[7]), shift, low);
  Butterflies(_mm512_unpackhi_epi16(r[0], r[4]), _mm512_unpackhi_epi16(r[2], r[6]), _mm512_unpackhi_epi16(r[1], r[3]),
              _mm512_unpackhi_epi16(r[5], r[7]), shift, high);
  for (int n = 0; n < 8; ++n) r[n] = _mm512_packs_epi32(low[n], high[n]);
}

inline __m128i Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

}  // namespace

void InverseDctFixedVeryWideQuad(int16_t blocks[4 * 64]) {
  __m512i r[8];
  for (int i = 0; i < 8; ++i) {
    const int16_t* row = blocks + 8 * i;
    r[i] = _mm512_inserti32x4(_mm512_castsi128_si512(Load(row)), Load(row + 64), 1);
    r[i] = _mm512_inserti32x4(r[i], Load(row + 128), 2);
    r[i] = _mm512_inserti32x4(r[i], Load(row + 192), 3);
  }
  TransposeQuarters(r);
  PassOfFour(r, 11);
  TransposeQuarters(r);
  PassOfFour(r, 20);
  for (int i = 0; i < 8; ++i) {
    int16_t* row = blocks + 8 * i;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row), _mm512_castsi512_si128(r[i]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 64), _mm512_extracti32x4_epi32(r[i], 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 128), _mm512_extracti32x4_epi32(r[i], 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 192), _mm512_extracti32x4_epi32(r[i], 3));
  }
}

}  // namespace tovik
