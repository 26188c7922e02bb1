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
// The same for one row of macroblocks (reads that row's records only).
void PredictRow(int row);

// A P or B picture made a copy of its forward reference, the cheapest picture
// there is: every macroblock is predicted forward with the zero vector (a P
// macroblock with no vector flag, as a skipped one), and the prediction made again.
void PredictAsForwardCopy();
// The same for one macroblock of a P or B picture.
void PredictMacroblockAsForwardCopy(int mb);

// The building blocks, for the picture loop above and for tests.

// The packed and portable forms of the kernel table's prediction routines.
void PredictBlock(uint8_t* dst, int dstStride, const uint8_t* ref, int refStride, int width, int height, int hx,
                  int hy);
void PredictBlockPortable(uint8_t* dst, int dstStride, const uint8_t* ref, int refStride, int width, int height,
                          int hx, int hy);
void AverageBlock(uint8_t* dst, int dstStride, const uint8_t* other, int otherStride, int width, int height);
void AverageBlockPortable(uint8_t* dst, int dstStride, const uint8_t* other, int otherStride, int width,
                          int height);
void FillBlock(uint8_t* dst, int stride, int width, int height);
void FillBlockPortable(uint8_t* dst, int stride, int width, int height);

// Predicts one macroblock at luma (x, y) of planes whose luma stride is
// `stride` (chroma stride / 2) from the references' three planes.
struct MacroblockPrediction {
  int nType;         // kMbIntra, kMbForward, kMbBackward
  bool bPPicture;    // P pictures always predict forward
  int forward[2];    // half-pel vectors
  int backward[2];
};
void PredictMacroblock(uint8_t* const pred[3], const uint8_t* const forwardRef[3],
                       const uint8_t* const backwardRef[3], int stride, int x, int y,
                       const MacroblockPrediction& mb, const VideoKernels& kernels);

}  // namespace tovik
