// The fixed-point forward DCT on 256-bit vectors, two blocks per pass, one in
// each 128-bit half. The whole file is built for AVX2 and runs only where
// HaveWideVectors().
#pragma GCC target("avx2")
#include <immintrin.h>

#include <cstddef>

#include "mpeg/video/forward_dct.h"
#include "mpeg/video/forward_dct_two_blocks.h"

namespace tovik {

void ForwardDctMacroblockWide(const uint8_t* const source[3], const uint8_t* const prediction[3], int stride,
                              int16_t out[6 * 64]) {
  const ForwardDctRowWeights& table = ForwardDctRows();
  // Luma: the left and right quadrants are one 16-sample row.
  for (int half = 0; half < 2; ++half) {
    const uint8_t* s = source[0] + size_t(8 * half) * stride;
    const uint8_t* p = prediction[0] + size_t(8 * half) * stride;
    __m256i r[8];
    for (int i = 0; i < 8; ++i, s += stride, p += stride) r[i] = Error(Load16(s), Load16(p));
    ForwardDctOfLanes<TwoBlocks>(r, table, out + 128 * half);
  }
  ForwardDctOfChroma(source, prediction, stride, table, out + 256);
}

}  // namespace tovik
