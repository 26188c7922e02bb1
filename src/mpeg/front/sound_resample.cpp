#include "mpeg/front/sound_resample.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace tovik {

SoundRateConverter::SoundRateConverter(int inputRate, int outputRate) {
  AVChannelLayout stereo;
  av_channel_layout_default(&stereo, 2);
  if (swr_alloc_set_opts2(&context_, &stereo, AV_SAMPLE_FMT_S16, outputRate, &stereo, AV_SAMPLE_FMT_S16, inputRate,
                          0, nullptr) < 0 ||
      swr_init(context_) < 0)
    swr_free(&context_);
}

SoundRateConverter::~SoundRateConverter() { swr_free(&context_); }

bool SoundRateConverter::Convert(const int16_t* samples, int pairs, std::vector<int16_t>& out) {
  out.clear();
  if (!context_ || pairs < 0) return false;
  const int capacity = swr_get_out_samples(context_, pairs);
  if (capacity < 0) return false;
  out.resize(2 * static_cast<size_t>(capacity));
  uint8_t* output = reinterpret_cast<uint8_t*>(out.data());
  const uint8_t* input = reinterpret_cast<const uint8_t*>(samples);
  const int produced = swr_convert(context_, &output, capacity, pairs > 0 ? &input : nullptr, pairs);
  if (produced < 0) {
    out.clear();
    return false;
  }
  out.resize(2 * static_cast<size_t>(produced));
  return true;
}

}  // namespace tovik
