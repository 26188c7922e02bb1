#pragma once
// Where motion estimation looks beyond its window: motion faster than the
// window reaches (at the default quality a few pels per frame) is found from
// vectors predicted by the last P picture's motion, scaled to the frame
// distance (the macroblock's own and the picture's most frequent ones), by
// the left neighbour, and by a search of quarter-size pictures. Everything a
// row reads is fixed before the rows start or comes
// from the row itself, so the choices do not depend on the thread count.
#include <array>

namespace tovik {

using MotionVector = std::array<int, 2>;  // half-pels, relative to the macroblock

constexpr int kMaxMotionPredictions = 5;

// Before the rows of every picture (gVideo: codedIndex, pictureType,
// displayIndex, curOrg, oldOrg and newOrg luma, width, height, mbWidth,
// mbHeight). The first picture of a stream forgets the motion of the one
// before. Quarter-size pictures are made once per source picture: the current
// one's rows by the rows that search them, references not made before shared
// out with ForEachRow.
void PrepareMotionPredictions();
// The predictions for macroblock mb in `direction` (kForward, kBackward);
// `left` is the vector the left neighbour found in that direction. Returns
// how many were written to out.
int MotionPredictions(int mb, int direction, const MotionVector& left, MotionVector out[kMaxMotionPredictions]);
// P pictures, from the rows: the forward vector found for mb.
void KeepMotion(int mb, const MotionVector& forward);
// After the rows.
void FinishMotionPredictions();

}  // namespace tovik
