#pragma once
// Conversions between a stream's own time base and the layer's 100 ns ticks.
#include <cstdint>

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/rational.h>
}

#include "platform/ffmpeg/media_types.h"

namespace tovik {

inline int64_t StreamTimeToTicks(int64_t timestamp, AVRational timeBase) {
  return av_rescale_q(timestamp, timeBase, AVRational{1, static_cast<int>(kTicksPerSecond)});
}

inline int64_t TicksToStreamTime(int64_t ticks, AVRational timeBase) {
  return av_rescale_q(ticks, AVRational{1, static_cast<int>(kTicksPerSecond)}, timeBase);
}

}  // namespace tovik
