#pragma once
// Motion estimation for the current P or B picture: an integer-pel search on
// the source pictures of the references, half-pel refinement on their
// reconstructions, and the choice between intra, forward, backward,
// interpolated and (P pictures) forward with the zero vector.
#include <cstdint>

#include "mpeg/video/block_sad.h"

namespace tovik {

// Fills every macroblock record of the current picture (nType with
// kMbIntra/kMbForward/kMbBackward, nMotionType frame, forward and backward
// first-field vectors in half-pels, nPredictionError) from gVideo: pictureType,
// curOrg (luma), oldOrg/oldRef (forward reference), newOrg/newRef (backward
// reference, B pictures), searchRange[][kHorizontal], kernels. Besides the
// window around each macroblock, the vector of its left neighbour and the
// motion of the last P picture (scaled to the frame distance) are tried; the
// picture's f_codes (gVideo.fCode) grow where the vectors found need it.
// I pictures: every macroblock intra with its activity as the error measure.
// Writes nothing else.
void MotionEstimatePicture();

// The building blocks, for the picture loop above and for tests.

// Half-pel position (absolute, in half-pels) and its SAD.
struct MotionSearchResult {
  int x2 = 0, y2 = 0;
  int sad = 0;
};

// Searches one reference for the 16 x 16 block `cur` at luma (x, y) within
// +-range pels: integer search on `source` (coarse grid then 3 x 3 when
// coarseToFine and the window lies inside the picture, else every position),
// then half-pel refinement on `reconstructed`. Both planes are width x height
// with stride `width`.
MotionSearchResult SearchReference(const uint8_t* cur, const uint8_t* source, const uint8_t* reconstructed,
                                   int width, int height, int x, int y, int range, bool coarseToFine,
                                   const MotionMeasures& measures);

// Around a predicted position (cx, cy): every integer position within
// kPredictedRadius of it and within kPredictedReach of the macroblock, then
// the half-pel refinement. Motion faster than the window reaches is found so.
constexpr int kPredictedRadius = 3;
constexpr int kPredictedReach = 60;  // pels: vectors stay within f_code 4
MotionSearchResult SearchAround(const uint8_t* cur, const uint8_t* source, const uint8_t* reconstructed, int width,
                                int height, int x, int y, int cx, int cy, const MotionMeasures& measures);

// Below this prediction error (9 x 256) a macroblock is never coded intra.
constexpr int kIntraThreshold = 2304;

// P macroblock: activity A, SSE at the found vector vmc, SSE at the zero
// vector e0. Returns kMbIntra, kMbForward (found vector) or 0 (zero vector).
int ChoosePMacroblock(int activity, int vmc, int e0);

// B macroblock: returns kMbIntra, kMbForward, kMbBackward or both (interpolated).
int ChooseBMacroblock(int activity, int vmcForward, int vmcBackward, int vmcInterpolated);

}  // namespace tovik
