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

// The same transform of a whole macroblock's prediction error: source minus
// prediction of the four luma quadrants (top-left, top-right, bottom-left,
// bottom-right), then Cb and Cr, into six consecutive coefficient blocks.
// `source` and `prediction` point at the macroblock's top-left sample of each
// component; chroma rows are half the luma stride apart. The error goes
// straight from the samples into the transform's first step.
void ForwardDctMacroblock(const uint8_t* const source[3], const uint8_t* const prediction[3], int stride,
                          int16_t out[6 * 64]);  // SSE2, a block per pass
void ForwardDctMacroblockPortable(const uint8_t* const source[3], const uint8_t* const prediction[3], int stride,
                                  int16_t out[6 * 64]);
// AVX2, two blocks per pass, only where HaveWideVectors().
void ForwardDctMacroblockWide(const uint8_t* const source[3], const uint8_t* const prediction[3], int stride,
                              int16_t out[6 * 64]);
// AVX-512, the four luma blocks in one pass, only where HaveVeryWideVectors().
void ForwardDctMacroblockVeryWide(const uint8_t* const source[3], const uint8_t* const prediction[3], int stride,
                                  int16_t out[6 * 64]);

// The fixed-point transform's constants, shared by its forms. 2^16 tan(pi/16),
// 2^16 tan(2 pi/16); tan(3 pi/16) and cos(pi/4) exceed 1/2, so x times them
// is x + the high product with 2^16 (value - 1).
constexpr int16_t kForwardDctTan1 = 13036, kForwardDctTan2 = 27146;
constexpr int16_t kForwardDctTan3MinusOne = -21746, kForwardDctCos4MinusOne = -19195;
constexpr int kForwardDctRowShift = 19;
// The row pass's weights: [v][pair p][half h][lane]: lanes 2i, 2i+1 hold the
// weights of columns 2p, 2p+1 (even v: column n pairs with the sum of columns
// n and 7-n; odd v: with their difference) for frequency row u = 4h + i.
struct ForwardDctRowWeights {
  alignas(16) int16_t w[8][2][2][8];
};
const ForwardDctRowWeights& ForwardDctRows();

// Method 2: double precision, unrounded.
void ForwardDctDouble(const int16_t in[64], double out[64]);

}  // namespace tovik
