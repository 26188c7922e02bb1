#pragma once
// The polyphase analysis filter bank of ISO/IEC 11172-3 (Annex C): 32 input
// samples in, one sample for each of the 32 subbands out, with the standard's
// 512-tap window.
#include <cstdint>

#include "mpeg/audio/layer2_tables.h"

namespace tovik {

class AnalysisFilterbank {
 public:
  AnalysisFilterbank();
  // Clears the history of both channels.
  void reset();
  // Filters one frame of one channel: every `stride`-th value of `samples`
  // (1,152 of them), giving subband[part][slot][subband] with 12 slots per part.
  void filterFrame(const int16_t* samples, int stride, int channel,
                   double subband[kPartsPerFrame][kSlotsPerPart][kSubbands]);

 private:
  static constexpr int kHistory = 480;
  double reversedWindow_[512];  // C[511 - m]
  // The 32 x 64 matrixing folded to 32 x 32 by its symmetries, stored by
  // column so that each folded sum is added into all subbands at once.
  double matrixByColumn_[kSubbands][kSubbands];
  double input_[kChannels][kHistory + kSamplesPerFrame];
};

}  // namespace tovik
