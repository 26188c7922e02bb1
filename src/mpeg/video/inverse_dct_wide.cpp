// The fixed-point inverse DCT on 256-bit vectors: for one block, each 1-D pass
// works on all eight lines at once (lines 0-3 in the low half, 4-7 in the high
// half) where the 128-bit form takes two rounds; for two blocks, each 128-bit
// half holds one block and takes the 128-bit form's steps. The arithmetic is
// the same, step for step. The whole file is built for AVX2 and runs only
// where HaveWideVectors().
#pragma GCC target("avx2")
#include <immintrin.h>

#include "mpeg/video/inverse_dct.h"
#include "mpeg/video/packed_lanes.h"
#include "mpeg/video/transpose_wide.h"

namespace tovik {

namespace {

// round(2^14 sqrt(2) cos(k pi / 16)); k = 4 is the DC weight 16384.
constexpr int16_t W1 = 22725, W2 = 21407, W3 = 19266, W4 = 16384, W5 = 12873, W6 = 8867, W7 = 4520;

inline __m256i Pair(int16_t first, int16_t second) {
  return _mm256_set1_epi32(int32_t(uint16_t(first)) | int32_t(uint32_t(uint16_t(second)) << 16));
}

// Lines 0-3 of r's eight to the low half, 4-7 to the high half, each in the
// lower four 16-bit lanes of its half (as unpacklo takes them).
inline __m256i Spread(__m128i r) { return _mm256_permute4x64_epi64(_mm256_castsi128_si256(r), 0x50); }

// The butterflies of one 1-D pass on lines paired by frequency (0 with 4,
// 2 with 6, 1 with 3, 5 with 7, as 16-bit pairs): samples[n] gets sample n,
// 32 bits, rounded and shifted right by `shift`.
inline void Butterflies(__m256i p04, __m256i p26, __m256i p13, __m256i p57, int shift, __m256i samples[8]) {
  const __m256i rounding = _mm256_set1_epi32(1 << (shift - 1));
  const __m256i a0 = _mm256_add_epi32(_mm256_madd_epi16(p04, Pair(W4, W4)), rounding);
  const __m256i a1 = _mm256_add_epi32(_mm256_madd_epi16(p04, Pair(W4, int16_t(-W4))), rounding);
  const __m256i b0 = _mm256_madd_epi16(p26, Pair(W2, W6));
  const __m256i b1 = _mm256_madd_epi16(p26, Pair(W6, int16_t(-W2)));
  const __m256i even[4] = {_mm256_add_epi32(a0, b0), _mm256_add_epi32(a1, b1), _mm256_sub_epi32(a1, b1),
                           _mm256_sub_epi32(a0, b0)};
  const __m256i odd[4] = {
      _mm256_add_epi32(_mm256_madd_epi16(p13, Pair(W1, W3)), _mm256_madd_epi16(p57, Pair(W5, W7))),
      _mm256_add_epi32(_mm256_madd_epi16(p13, Pair(W3, int16_t(-W7))),
                       _mm256_madd_epi16(p57, Pair(int16_t(-W1), int16_t(-W5)))),
      _mm256_add_epi32(_mm256_madd_epi16(p13, Pair(W5, int16_t(-W1))), _mm256_madd_epi16(p57, Pair(W7, W3))),
      _mm256_add_epi32(_mm256_madd_epi16(p13, Pair(W7, int16_t(-W5))), _mm256_madd_epi16(p57, Pair(W3, int16_t(-W1)))),
  };
  const __m128i count = _mm_cvtsi32_si128(shift);
  for (int n = 0; n < 4; ++n) {
    samples[n] = _mm256_sra_epi32(_mm256_add_epi32(even[n], odd[n]), count);
    samples[7 - n] = _mm256_sra_epi32(_mm256_sub_epi32(even[n], odd[n]), count);
  }
}

// One 1-D pass: r[k] holds frequency k of eight lines; on return r[n] holds
// sample n. Sums keep 32 bits, are rounded and shifted right by `shift`, then
// saturated to 16 bits.
void Pass(__m128i r[8], int shift) {
  __m256i samples[8];
  Butterflies(_mm256_unpacklo_epi16(Spread(r[0]), Spread(r[4])), _mm256_unpacklo_epi16(Spread(r[2]), Spread(r[6])),
              _mm256_unpacklo_epi16(Spread(r[1]), Spread(r[3])), _mm256_unpacklo_epi16(Spread(r[5]), Spread(r[7])),
              shift, samples);
  // Two samples' lines packed together: [n 0-3, m 0-3 | n 4-7, m 4-7], put in order.
  for (int n = 0; n < 8; n += 2) {
    const __m256i both = _mm256_permute4x64_epi64(_mm256_packs_epi32(samples[n], samples[n + 1]), 0xD8);
    r[n] = _mm256_castsi256_si128(both);
    r[n + 1] = _mm256_extracti128_si256(both, 1);
  }
}

// The 1-D pass of the 128-bit form on both halves: r[k] holds frequency k of
// eight lines of each block; on return r[n] holds sample n.
void PassOfTwo(__m256i r[8], int shift) {
  __m256i low[8], high[8];
  Butterflies(_mm256_unpacklo_epi16(r[0], r[4]), _mm256_unpacklo_epi16(r[2], r[6]), _mm256_unpacklo_epi16(r[1], r[3]),
              _mm256_unpacklo_epi16(r[5], r[7]), shift, low);
  Butterflies(_mm256_unpackhi_epi16(r[0], r[4]), _mm256_unpackhi_epi16(r[2], r[6]), _mm256_unpackhi_epi16(r[1], r[3]),
              _mm256_unpackhi_epi16(r[5], r[7]), shift, high);
  for (int n = 0; n < 8; ++n) r[n] = _mm256_packs_epi32(low[n], high[n]);
}

}  // namespace

void InverseDctFixedWide(int16_t block[64]) {
  __m128i r[8];
  for (int i = 0; i < 8; ++i) r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 8 * i));
  lanes::Transpose8x8(r);
  Pass(r, 11);
  lanes::Transpose8x8(r);
  Pass(r, 20);
  for (int i = 0; i < 8; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 8 * i), r[i]);
}

}  // namespace tovik

namespace tovik {

void InverseDctFixedWidePair(int16_t blocks[2 * 64]) {
  __m256i r[8];
  for (int i = 0; i < 8; ++i)
    r[i] = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(blocks + 64 + 8 * i),
                               reinterpret_cast<const __m128i*>(blocks + 8 * i));
  TransposeHalves(r);
  PassOfTwo(r, 11);
  TransposeHalves(r);
  PassOfTwo(r, 20);
  for (int i = 0; i < 8; ++i)
    _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(blocks + 64 + 8 * i), reinterpret_cast<__m128i*>(blocks + 8 * i),
                         r[i]);
}

}  // namespace tovik
