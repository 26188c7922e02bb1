#pragma once
// Forward 8 x 8 DCT of one block (raster order) with the scaling of
// ISO/IEC 13818-2 (a flat block of value v has DC 8 v). Inputs are prediction
// errors or intra samples less 128, in -256..255.
#include <cstdint>

namespace tovik {

// DCT methods 0 and 1: 16-bit fixed point in the manner of Intel's AP-922: a
// column pass with tangent rotations (inputs scaled by 8), then a row pass of
// 2^19-scaled cosine products with rounding. Packed and portable forms give
// the same results bit for bit.
void ForwardDctFixed(const int16_t in[64], int16_t out[64]);
void ForwardDctFixedPortable(const int16_t in[64], int16_t out[64]);

// Method 2: double precision, unrounded.
void ForwardDctDouble(const int16_t in[64], double out[64]);

}  // namespace tovik
