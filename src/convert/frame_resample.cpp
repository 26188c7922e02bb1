/*
 * Runs the luma resampler on Y and the chroma resampler on both Cb and Cr. With a two-stage
 * filter, each plane first goes into its slice of one intermediate buffer, and the second-stage
 * resamplers carry it from there to the output.
 */
#include "convert/frame_resample.h"

namespace tovik {
namespace {
constexpr uint8_t kBlackLuma = 16;
constexpr uint8_t kNeutralChroma = 128;
}  // namespace

FrameResampler::FrameResampler(const FrameFit& fit)
    : twoStage_(fit.filter.bTwoStage),
      luma_(fit.luma, fit.filter.kernel, kBlackLuma),
      chroma_(fit.chroma, fit.filter.kernel, kNeutralChroma) {
  if (!twoStage_) return;
  luma2_ = PlaneResampler(fit.luma2, fit.filter.kernel, kBlackLuma);
  chroma2_ = PlaneResampler(fit.chroma2, fit.filter.kernel, kNeutralChroma);
  lumaSize_ = int64_t{fit.luma.nDestWidth} * fit.luma.nDestHeight;
  chromaSize_ = int64_t{fit.chroma.nDestWidth} * fit.chroma.nDestHeight;
  // For example, a 360x288 stage takes 103680 luma bytes plus two chroma slices of 180x144 = 25920
  // bytes each.
  intermediate_.resize(lumaSize_ + 2 * chromaSize_);
}

void FrameResampler::Run(const ConstPlaneSet& source, const PlaneSet& output) {
  if (!twoStage_) {
    luma_.Run(source.y, output.y);
    chroma_.Run(source.cb, output.cb);
    chroma_.Run(source.cr, output.cr);
    return;
  }
  uint8_t* y = intermediate_.data();
  uint8_t* cb = y + lumaSize_;
  uint8_t* cr = cb + chromaSize_;
  luma_.Run(source.y, y);
  chroma_.Run(source.cb, cb);
  chroma_.Run(source.cr, cr);
  luma2_.Run(y, output.y);
  chroma2_.Run(cb, output.cb);
  chroma2_.Run(cr, output.cr);
}

}  // namespace tovik
