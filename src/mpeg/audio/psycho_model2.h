#pragma once
// Psychoacoustic model 2 of ISO/IEC 11172-3 for Layer II: per frame and
// channel two 1,024-point analyses of overlapping blocks give a
// signal-to-mask ratio per subband; the larger of the two is kept.
#include <cstdint>

#include "mpeg/audio/layer2_tables.h"
#include "mpeg/audio/psycho_tables.h"
#include "mpeg/audio/real_fft.h"

namespace tovik {

constexpr int kModel2HistoryLength = 1056;  // 480 carried over + 576 new per pass

class PsychoModel2 {
 public:
  PsychoModel2() { reset(); }
  // Forgets all history; the tables are rebuilt on the next analyse.
  void reset();

  // samples: the channel's 1,152 samples of the frame; history: the
  // channel's 1,056-sample input history (owned by the caller, zero at a
  // start); smr receives 32 ratios in dB. False for an unknown rate.
  bool analyse(const int16_t* samples, double* history, int channel, double* smr, int samplingRateHz);

  const Model2Tables& tables() const { return tables_; }
  // Unpredictability of each line in pass 0 or 1 of the last analyse (read by the tests).
  const double* unpredictability(int pass) const { return unpredictability_[pass]; }

 private:
  void pass(const double* block, int channel, int passIndex, double* smr);

  Model2Tables tables_;
  int tablesRate_ = 0;
  RealFft1024 fft_;
  // Per channel two sets of the past magnitudes and phases; the phase is kept
  // as its unit vector, which is all the prediction needs.
  double magnitude_[2][2][kFftLines];
  double phaseCos_[2][2][kFftLines];
  double phaseSin_[2][2][kFftLines];
  int newSet_ = 0, oldSet_ = 1, oldestSet_ = 0;
  double unpredictability_[2][kFftLines] = {};
};

}  // namespace tovik
