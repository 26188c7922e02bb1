#pragma once
// A picture handed on as the decoder made it: 8-bit 4:2:0 planes (luma, Cb,
// Cr) with studio-range ITU-R BT.601 samples, top row first, each plane with
// its own pitch. It saves the 32-bit round trip where the picture needs no change.
#include <cstdint>

namespace tovik {

struct PlanarPicture {
  const uint8_t* pPlane[3] = {};
  int32_t nPitch[3] = {};
};

}  // namespace tovik
