#pragma once
// Quantiser matrices, quantisation and inverse quantisation of one 8 x 8
// block (raster order). The integer quantisers serve DCT methods 0 and 1, the
// double ones method 2. The packed (SSE2) versions give exactly the results of
// the portable ones; tests prove it over every coefficient, weight and
// quantiser.
#include <cstdint>

namespace tovik {

// The ISO/IEC 13818-2 (and 11172-2) default intra matrix, raster order.
extern const uint16_t kDefaultIntraMatrix[64];

// 1: flat 16 (the default, not transmitted); any other value: our own matrix,
// 16 + row + column up to row + column 9, then 27 28 30 31 33.
void BuildNonIntraMatrix(int nNonIntraMatrixSet, uint16_t matrix[64]);
inline bool NonIntraMatrixTransmitted(int nNonIntraMatrixSet) { return nNonIntraMatrixSet != 1; }

// q is the macroblock's quantiser value (2 x quantiser_scale_code, 2..62).
// Levels are clipped to 255 (MPEG-1) or 2047 (MPEG-2) in magnitude.
struct QuantiserRule {
  const uint16_t* matrix = nullptr;
  int q = 8;
  bool bMpeg1 = true;
  int nIntraDcPrecision = 0;  // 0: 8 bits ... 3: 11 bits
  // Optional, for the packed quantisers: per coefficient from
  // BuildQuantiserReciprocals with scale 1 (intra) or 2 q (non-intra);
  // multiplying by them gives exactly the results of dividing.
  const float* reciprocals = nullptr;
};

// out[i] = 1 / (2 x scale x matrix[i]), rounded once to float: scale 1 for
// the intra quantiser, 2 q for the non-intra one.
void BuildQuantiserReciprocals(const uint16_t* matrix, int scale, float out[64]);

void QuantiseIntraBlock(const int16_t* coefficients, int16_t* levels, const QuantiserRule& rule);
// True when any level is non-zero (the block's coded-block-pattern bit).
bool QuantiseNonIntraBlock(const int16_t* coefficients, int16_t* levels, const QuantiserRule& rule);

void QuantiseIntraBlockPacked(const int16_t* coefficients, int16_t* levels, const QuantiserRule& rule);
bool QuantiseNonIntraBlockPacked(const int16_t* coefficients, int16_t* levels, const QuantiserRule& rule);
// The packed quantisers on 256-bit vectors (AVX2), only where HaveWideVectors().
void QuantiseIntraBlockWide(const int16_t* coefficients, int16_t* levels, const QuantiserRule& rule);
bool QuantiseNonIntraBlockWide(const int16_t* coefficients, int16_t* levels, const QuantiserRule& rule);
// The same on 512-bit vectors (AVX-512), only where HaveVeryWideVectors().
void QuantiseIntraBlockVeryWide(const int16_t* coefficients, int16_t* levels, const QuantiserRule& rule);
bool QuantiseNonIntraBlockVeryWide(const int16_t* coefficients, int16_t* levels, const QuantiserRule& rule);
// The intra DC level of coefficient x: x / (8 >> precision) rounded half away from zero.
int16_t QuantiseIntraDc(int x, int nIntraDcPrecision);

// Double precision (DCT method 2), from unrounded coefficients.
void QuantiseIntraBlockDouble(const double* coefficients, int16_t* levels, const QuantiserRule& rule);
bool QuantiseNonIntraBlockDouble(const double* coefficients, int16_t* levels, const QuantiserRule& rule);

// Reconstruction as a decoder does it: MPEG-1 odd-ification, MPEG-2 mismatch
// control, values clipped to -2048..2047. In place is allowed.
void InverseQuantiseIntraBlock(const int16_t* levels, int16_t* values, const QuantiserRule& rule);
void InverseQuantiseNonIntraBlock(const int16_t* levels, int16_t* values, const QuantiserRule& rule);
void InverseQuantiseIntraBlockPacked(const int16_t* levels, int16_t* values, const QuantiserRule& rule);
void InverseQuantiseNonIntraBlockPacked(const int16_t* levels, int16_t* values, const QuantiserRule& rule);
// The packed forms on 256-bit vectors (AVX2), only where HaveWideVectors().
void InverseQuantiseIntraBlockWide(const int16_t* levels, int16_t* values, const QuantiserRule& rule);
void InverseQuantiseNonIntraBlockWide(const int16_t* levels, int16_t* values, const QuantiserRule& rule);
// The same on 512-bit vectors (AVX-512), only where HaveVeryWideVectors().
void InverseQuantiseIntraBlockVeryWide(const int16_t* levels, int16_t* values, const QuantiserRule& rule);
void InverseQuantiseNonIntraBlockVeryWide(const int16_t* levels, int16_t* values, const QuantiserRule& rule);

}  // namespace tovik
