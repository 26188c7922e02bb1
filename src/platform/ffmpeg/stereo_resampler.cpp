#include "platform/ffmpeg/stereo_resampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <climits>

namespace tovik {

StereoResampler::~StereoResampler() { Close(); }

void StereoResampler::Close() { swr_free(&context_); }

bool StereoResampler::Open(int64_t inputRate, int64_t outputRate, int phaseShift) {
  Close();
  if (inputRate <= 0 || outputRate <= 0 || inputRate > INT_MAX || outputRate > INT_MAX) return false;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  if (swr_alloc_set_opts2(&context_, &stereo, AV_SAMPLE_FMT_S16, static_cast<int>(outputRate), &stereo,
                          AV_SAMPLE_FMT_S16, static_cast<int>(inputRate), 0, nullptr) < 0) {
    Close();
    return false;
  }
  if (phaseShift > 0) av_opt_set_int(context_, "phase_shift", phaseShift, 0);
  if (swr_init(context_) < 0) {
    Close();
    return false;
  }
  return true;
}

bool StereoResampler::Append(const int16_t* samples, int pairs, std::vector<int16_t>& out) {
  if (!context_ || pairs < 0) return false;
  const int capacity = swr_get_out_samples(context_, pairs);
  if (capacity < 0) return false;
  const size_t used = out.size();
  out.resize(used + 2 * static_cast<size_t>(capacity));
  auto* output = reinterpret_cast<uint8_t*>(out.data() + used);
  const auto* input = reinterpret_cast<const uint8_t*>(samples);
  const int produced = swr_convert(context_, &output, capacity, samples ? &input : nullptr, pairs);
  out.resize(used + 2 * static_cast<size_t>(produced > 0 ? produced : 0));
  return produced >= 0;
}

}  // namespace tovik
