#pragma once
// Motion-compensated prediction of the current picture (frame pictures,
// frame prediction).
#include <cstdint>

#include "mpeg/video/video_kernels.h"

namespace tovik {

// Fills gVideo.pred (all three components) from the macroblock records and
// the old (forward) and new (backward) reference planes: 128 for intra
// macroblocks; P macroblocks without vectors use the zero vector; B
// macroblocks with both directions average them. Chroma vectors are the luma
// vectors halved toward zero. The routines are gVideo.kernels'. Rows on
// every thread.
void PredictPicture();

// A width x height block of half-pel samples from `ref` at the integer part
// of the position, hx and hy the fractions (the frame and field predictions' rule).
void PredictHalfPelBlock(uint8_t* dst, int dstStride, const uint8_t* ref, int refStride, int width, int height,
                         int hx, int hy);
// The same for one row of macroblocks (reads that row's records only).
void PredictRow(int row);

// A P or B picture made a copy of its forward reference, the cheapest picture
// there is: every macroblock is predicted forward with the zero vector (a P
// macroblock with no vector flag, as a skipped one), and the prediction made again.
void PredictAsForwardCopy();
// The same for one macroblock of a P or B picture.
void PredictMacroblockAsForwardCopy(int mb);

// The forms of the kernel table's macroblock prediction, identical samples:
// plain loops (the reference the others are tested on), and 128-bit vectors
// with the Cb and Cr rows side by side (SSE2).
void PredictMacroblockPortable(uint8_t* const pred[3], const uint8_t* const forwardRef[3],
                               const uint8_t* const backwardRef[3], int stride, int x, int y,
                               const MacroblockPrediction& mb);
void PredictMacroblockPacked(uint8_t* const pred[3], const uint8_t* const forwardRef[3],
                             const uint8_t* const backwardRef[3], int stride, int x, int y,
                             const MacroblockPrediction& mb);

}  // namespace tovik
