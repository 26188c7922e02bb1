#pragma once
// The 4:1:1 chroma of interlaced pictures (NTSC DV) as interlaced 4:2:0
// chroma: each field's rows halved on their own, so that no field's colour
// reaches the other's, and the columns doubled.
#include <cstdint>

namespace tovik {

// src: one 4:1:1 chroma plane, width x height samples (a quarter of the
// luma's width, all its rows), `pitch` bytes a row; height a multiple of 4.
// dst: 2 * width x height / 2 samples, rows packed. Each field's chroma row j
// lies where MPEG-2 places it: a quarter of the way from its field's row 2j
// to row 2j + 1 in the top field, three quarters in the bottom one; columns
// alternate the source's samples and the mean of two neighbours.
void Chroma411To420ByFields(const uint8_t* src, int32_t pitch, int32_t width, int32_t height, uint8_t* dst);

}  // namespace tovik
