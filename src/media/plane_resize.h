#pragma once
// Bilinear resize of one 8-bit plane, with the fixed-point arithmetic of the
// frame resize (15 fractional bits), rows top to bottom, sampled centre on
// centre (media/sample_position.h). A field is every other row of its plane
// at twice the plane's pitch.
#include <cstdint>

namespace tovik {

// source: sourceWidth x sourceHeight samples, sourcePitch bytes a row; target:
// targetWidth x targetHeight samples, targetPitch bytes a row. Sizes positive.
// Four samples at a time where the processor has SSE4.1.
void ResizePlaneBilinear(const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth, int32_t sourceHeight,
                         uint8_t* target, int32_t targetPitch, int32_t targetWidth, int32_t targetHeight);
// The same one sample at a time: the reference the vector form is tested on.
void ResizePlaneBilinearPortable(const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth,
                                 int32_t sourceHeight, uint8_t* target, int32_t targetPitch, int32_t targetWidth,
                                 int32_t targetHeight);

}  // namespace tovik
