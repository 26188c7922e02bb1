#pragma once
// Colour conversion of a frame in the frame layout (B, G, R, 0; rows bottom-up)
// into full-resolution Y, Cb and Cr planes, top row first, with the 15-bit
// ITU-R BT.601 coefficients that matrix_coefficients 5 announces.
#include <cstdint>

namespace tovik {

// frame: the bottom row in memory first, `stride` bytes apart. Each plane is
// width x height bytes with rows top to bottom.
void ConvertFrameToYCbCr(const uint8_t* frame, int32_t width, int32_t height, int32_t stride,
                         uint8_t* y, uint8_t* cb, uint8_t* cr);

}  // namespace tovik
