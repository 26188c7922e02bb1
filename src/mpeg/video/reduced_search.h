#pragma once
// The search of quarter-size pictures: the displacement of a macroblock's
// 4 x 4 quarter-size block that matches the reference best. Every form makes
// the same choice: the smallest SAD; on equal sums the one nearer to no motion
// (dx² + dy²); on equal both the first visited, rows outer, columns inner.
#include "mpeg/video/reduced_picture.h"

namespace tovik {

// The reduced searches reach this far at most (in quarter-size pels).
constexpr int kReducedRange = 8;

struct ReducedMatch {
  int dx = 0, dy = 0;  // quarter-size pels
};

// The block at (bx, by) of `cur` against `ref` (the same size), every
// displacement within `range` (1 to kReducedRange) that keeps the block inside.
using ReducedSearchFunction = ReducedMatch (*)(const ReducedPicture& cur, const ReducedPicture& ref, int bx, int by,
                                               int range);

// Plain loops: the reference the others are tested on.
ReducedMatch ReducedSearchPlain(const ReducedPicture& cur, const ReducedPicture& ref, int bx, int by, int range);
// One SSE2 SAD per candidate.
ReducedMatch ReducedSearchPacked(const ReducedPicture& cur, const ReducedPicture& ref, int bx, int by, int range);
// Eight candidates of a row per step (SSE4.1 multiple SADs) and one packed
// key per candidate; only where HaveMultipleSads().
ReducedMatch ReducedSearchSse41(const ReducedPicture& cur, const ReducedPicture& ref, int bx, int by, int range);
bool HaveMultipleSads();
// The same with sixteen candidates per step (AVX2); only where HaveWideVectors().
ReducedMatch ReducedSearchWide(const ReducedPicture& cur, const ReducedPicture& ref, int bx, int by, int range);

// The fastest form this processor runs.
ReducedSearchFunction ReducedSearchForProcessor();

}  // namespace tovik
