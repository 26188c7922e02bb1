#pragma once
// Chroma filtering from full resolution to 4:2:0: half width with the siting of
// the output syntax, then half height per frame or per field. Indices beyond a
// row, column or field repeat its first or last sample; results clip to 0..255.
#include <cstdint>

namespace tovik {

enum class ChromaSiting {
  Mpeg1,  // between input samples 2k and 2k+1
  Mpeg2,  // on input sample 2k
};

enum class ChromaFieldMode {
  Progressive,  // one frame: the 12-tap half-sample filter along columns
  Interlaced,   // each field on its own, rows sited where interlaced 4:2:0 expects them
};

// src: width x height; dst: (width / 2) x height.
void HalveChromaWidth(const uint8_t* src, int32_t width, int32_t height, ChromaSiting siting, uint8_t* dst);

// src: width x height; dst: width x (height / 2).
void HalveChromaHeight(const uint8_t* src, int32_t width, int32_t height, ChromaFieldMode mode, uint8_t* dst);

// Both steps: src width x height to dst (width / 2) x (height / 2); `scratch`
// holds (width / 2) x height bytes.
void FilterChromaTo420(const uint8_t* src, int32_t width, int32_t height, ChromaSiting siting,
                       ChromaFieldMode mode, uint8_t* scratch, uint8_t* dst);

}  // namespace tovik
