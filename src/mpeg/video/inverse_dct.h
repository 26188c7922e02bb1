#pragma once
// Inverse 8 x 8 DCT of one block (raster order, in place). The fixed-point
// transform (DCT methods 0 and 1) meets the IEEE 1180 accuracy limits and is
// the same in its packed and portable forms, bit for bit. Inputs are the
// inverse quantiser's values (-2048..2047); outputs are saturated to 16 bits.
#include <cstdint>

namespace tovik {

void InverseDctFixed(int16_t block[64]);          // SSE2
void InverseDctFixedPortable(int16_t block[64]);  // plain loops, same results
void InverseDctFixedWide(int16_t block[64]);      // AVX2, only where HaveWideVectors()
// Two consecutive blocks in one pass, each as InverseDctFixed; AVX2, only
// where HaveWideVectors().
void InverseDctFixedWidePair(int16_t blocks[2 * 64]);
// Four consecutive blocks in one pass; AVX-512, only where
// HaveVeryWideVectors().
void InverseDctFixedVeryWideQuad(int16_t blocks[4 * 64]);

// Double precision (method 2): separable inverse DCT rounded to the nearest
// integer. A block whose only non-zero value is a 1 in the last coefficient
// (what mismatch control leaves in an otherwise empty block) gives all zero.
void InverseDctDouble(int16_t block[64]);

// The exact inverse DCT in double precision without rounding, for tests.
void InverseDctReference(const double in[64], double out[64]);

}  // namespace tovik
