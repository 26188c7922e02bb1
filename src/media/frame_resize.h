#pragma once
// Bilinear resize of a frame in the frame layout, fixed point with 15
// fractional bits, one pass over the target, sampled centre on centre
// (media/sample_position.h).
#include <cstdint>

#include "media/buffer_ptr.h"

// Makes sure target holds targetWidth * targetHeight * 4 bytes (a too-small
// buffer is replaced) and fills it; equal sizes copy the frame unchanged.
// False only when the target buffer cannot grow or a size is not positive.
bool ResizeFrameBilinear(const char* source, _bufferPtr<char>& target, int32_t sourceWidth, int32_t sourceHeight,
                         int32_t targetWidth, int32_t targetHeight);

namespace tovik {
// The same over rows strideBytes apart: a field is every other row of its
// frame at twice the frame's stride.
void ResizeFrameRows(const uint8_t* source, int32_t sourceStride, int32_t sourceWidth, int32_t sourceHeight,
                     uint8_t* target, int32_t targetStride, int32_t targetWidth, int32_t targetHeight);
}  // namespace tovik
