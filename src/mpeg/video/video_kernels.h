#pragma once
// The routines of the video encoder's inner loops in one table: measures and
// search kind of motion estimation, prediction, forward transform with
// quantisation, inverse quantisation and inverse transform. Video start fills
// it once from the processor variant and the DCT method; motion estimation,
// prediction and the macroblock transform all call through it.
#include <cstdint>

#include "mpeg/video/block_sad.h"
#include "mpeg/video/dct_type.h"
#include "mpeg/video/quantise.h"

namespace tovik {

// What a macroblock is predicted from: its type and half-pel vectors.
struct MacroblockPrediction {
  int nType;         // kMbIntra, kMbForward, kMbBackward
  bool bPPicture;    // P pictures always predict forward
  int forward[2];    // half-pel vectors
  int backward[2];
};
// Predicts the macroblock at luma (x, y) of the three planes `pred`, whose
// luma stride is `stride` (chroma stride / 2), from the references' three
// planes: 128 for intra macroblocks, else the forward and/or backward
// prediction, both averaged (f + b + 1) >> 1; chroma vectors are the luma
// vectors halved toward zero.
using PredictMacroblockFunction = void (*)(uint8_t* const pred[3], const uint8_t* const forwardRef[3],
                                           const uint8_t* const backwardRef[3], int stride, int x, int y,
                                           const MacroblockPrediction& mb);
// Source minus prediction and forward DCT of a macroblock's six 8 x 8 blocks
// into 16-bit coefficients: `source` and `prediction` point at the
// macroblock's top-left sample of each component; chroma rows are half the
// luma `stride` apart.
using ForwardDctMacroblockFunction = void (*)(const uint8_t* const source[3], const uint8_t* const prediction[3],
                                              int stride, int16_t coefficients[6 * 64]);
// Quantisation of one block's coefficients.
using QuantiseIntraFunction = void (*)(const int16_t* coefficients, int16_t* levels, const QuantiserRule& rule);
// The same for non-intra blocks: true when any level is non-zero.
using QuantiseNonIntraFunction = bool (*)(const int16_t* coefficients, int16_t* levels, const QuantiserRule& rule);
// Forward DCT and quantisation of one block in one step.
using TransformIntraFunction = void (*)(const int16_t* difference, int16_t* levels, const QuantiserRule& rule);
using TransformNonIntraFunction = bool (*)(const int16_t* difference, int16_t* levels, const QuantiserRule& rule);
using InverseQuantiseFunction = void (*)(const int16_t* levels, int16_t* values, const QuantiserRule& rule);
using InverseDctFunction = void (*)(int16_t* block);
// The same for two consecutive blocks, and for four.
using InverseDctPairFunction = void (*)(int16_t* blocks);
using InverseDctQuadFunction = void (*)(int16_t* blocks);
// Prediction plus residual of a macroblock's six blocks (the order of the
// transform's blocks), clamped to 0..255, into `dst`; `prediction` and `dst`
// point at the macroblock's top-left sample of each component, chroma rows
// half the luma `stride` apart.
using AddMacroblockFunction = void (*)(const int16_t* const residual[6], const uint8_t* const prediction[3],
                                       uint8_t* const dst[3], int stride);

struct VideoKernels {
  MotionMeasures measures;
  bool bCoarseToFineSearch;  // coarse grid in windows that no picture edge cuts
  PredictMacroblockFunction predictMacroblock;
  // The dct_type measure of interlaced pictures.
  VerticalActivityFunction verticalActivity;
  // DCT methods 0 and 1: the transform and the quantisers apart, so that a
  // picture's coefficients can be made ahead of its quantiser choice.
  ForwardDctMacroblockFunction forwardDctMacroblock;  // null for method 2
  QuantiseIntraFunction quantiseIntra;
  QuantiseNonIntraFunction quantiseNonIntra;
  // Method 2 keeps unrounded coefficients, so it transforms and quantises in
  // one step (null for methods 0 and 1).
  TransformIntraFunction transformIntra;
  TransformNonIntraFunction transformNonIntra;
  InverseQuantiseFunction inverseQuantiseIntra;
  InverseQuantiseFunction inverseQuantiseNonIntra;
  InverseDctFunction inverseDct;
  InverseDctPairFunction inverseDctPair;
  InverseDctQuadFunction inverseDctQuad;
  AddMacroblockFunction addMacroblock;
};

// Variants 0 and 1 (and any other but 3): packed measures, prediction,
// dct_type measure, transforms, quantisers and macroblock addition, coarse-to-fine search.
// Variant 3: packed SADs with portable SSE and activity, the exhaustive
// search, portable prediction, dct_type measure, transforms and quantisers,
// packed addition.
// Where the processor has wider vectors (the same results): both scan
// candidate rows and take the nine half-pel SADs on 512-bit or 256-bit
// vectors; variants 0 and 1 also take the forward DCT (four luma blocks per
// pass on 512-bit vectors, else two on 256-bit ones), the quantisers, inverse
// quantisers, SSE, interpolated SSE and activity on 512-bit or 256-bit
// vectors, the 256-bit inverse DCT (one or two blocks per pass), and on
// 512-bit vectors the inverse DCT of four luma blocks per pass and the
// macroblock addition. DCT method 2 takes the double-precision forward DCT,
// quantisers and inverse DCT in place of the fixed-point ones.
VideoKernels VideoKernelsFor(int nCpuVariant, int nDctMethod);

}  // namespace tovik
