#pragma once
// Where a picture goes in a frame when its shape is kept: the largest centred
// area with the picture's display proportions (bars above and below, or left
// and right, for the rest).
#include <cstdint>

namespace tovik {

constexpr double kSameShapeTolerance = 0.03;

struct PictureArea {
  int32_t nLeft = 0;
  int32_t nTop = 0;  // rows from the top
  int32_t nWidth = 0;
  int32_t nHeight = 0;
};

// A picture of w x h pixels, each sampleAspect wide for 1 high, in a frame of
// W x H pixels shown at displayAspect (width over height). Sizes and offsets
// are even; sampleAspect 0 (a picture drawn for any frame), or proportions
// within kSameShapeTolerance of the display's, fill the frame.
PictureArea ShapeKeepingArea(int32_t w, int32_t h, double sampleAspect, int32_t W, int32_t H, double displayAspect);

}  // namespace tovik
