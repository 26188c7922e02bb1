#pragma once
// Turns a frame in the frame layout clockwise by a quarter, a half or three
// quarters, so that a picture filmed with the camera on its side stands upright.
#include <cstdint>

#include "media/buffer_ptr.h"

namespace tovik {

// The turned frame's width and height.
void RotatedSize(int32_t width, int32_t height, int32_t clockwise, int32_t& rotatedWidth, int32_t& rotatedHeight);

// source: width x height; target receives the turned frame. clockwise is 90,
// 180 or 270 (anything else copies). False when the target cannot grow.
bool RotateFrame(const char* source, _bufferPtr<char>& target, int32_t width, int32_t height, int32_t clockwise);

}  // namespace tovik
