#include "platform/ffmpeg/rate_tolerance.h"

#include <algorithm>
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace tovik {

// Quantiser 2, the encoders' floor, holds a rich picture below a high rate
// (1500 kbit/s at 352x288: 21 % short): the quantiser may reach 1. Their
// one-pass tolerance is 4 Mbit whatever the rate (msmpeg4 +24 % at 400
// kbit/s, wmv2 +30 % at 28 kbit/s): a quarter second of the rate instead.
void HoldLibavcodecBitRate(AVCodecContext* context, int64_t bitsPerSecond) {
  context->bit_rate = bitsPerSecond;
  context->qmin = 1;
  context->mb_lmin = FF_QP2LAMBDA;
  av_opt_set_int(context, "lmin", FF_QP2LAMBDA, AV_OPT_SEARCH_CHILDREN);
  context->bit_rate_tolerance = int(std::clamp<int64_t>(bitsPerSecond / 4, 1, INT32_MAX));
}

}  // namespace tovik
