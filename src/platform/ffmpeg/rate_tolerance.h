#pragma once

#include <cstdint>

struct AVCodecContext;

namespace tovik {

// Holds one of libavcodec's own video encoders (msmpeg4, wmv2, mpeg4) to its
// bit rate within a few per cent, one pass and two.
void HoldLibavcodecBitRate(AVCodecContext* context, int64_t bitsPerSecond);

}  // namespace tovik
