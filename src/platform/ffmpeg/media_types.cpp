#include "platform/ffmpeg/media_types.h"

extern "C" {
#include <libavutil/rational.h>
}

namespace tovik {

MediaRate RateFromDouble(double framesPerSecond) {
  if (!(framesPerSecond > 0.0) || framesPerSecond > 1e6) return {};
  const AVRational rate = av_d2q(framesPerSecond, 1001000);
  if (rate.num <= 0 || rate.den <= 0) return {};
  return {rate.num, rate.den};
}

}  // namespace tovik
