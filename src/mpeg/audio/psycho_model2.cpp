#include "mpeg/audio/psycho_model2.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tovik {

namespace {

constexpr int kNewSamplesPerPass = 576;
constexpr int kCarriedSamples = kModel2HistoryLength - kNewSamplesPerPass;
constexpr double kEnergyFloor = 0.0005;
constexpr double kNoiseMaskingTone = 5.5;
// Start of the search for a subband's lowest threshold: above every threshold in quiet.
constexpr double kMinimumStart = 60802371420160.0;

}  // namespace

void PsychoModel2::reset() {
  tablesRate_ = 0;
  std::memset(magnitude_, 0, sizeof magnitude_);
  // Phase 0 is the unit vector (1, 0).
  std::fill(&phaseCos_[0][0][0], &phaseCos_[0][0][0] + sizeof phaseCos_ / sizeof(double), 1.0);
  std::memset(phaseSin_, 0, sizeof phaseSin_);
  newSet_ = 0;
  oldSet_ = 1;
  oldestSet_ = 0;
}

bool PsychoModel2::analyse(const int16_t* samples, double* history, int channel, double* smr,
                           int samplingRateHz) {
  if (tablesRate_ != samplingRateHz) {
    if (!tables_.build(samplingRateHz)) return false;
    tablesRate_ = samplingRateHz;
  }
  double passSmr[kSubbands];
  for (int sb = 0; sb < kSubbands; ++sb) smr[sb] = -1e300;
  for (int p = 0; p < 2; ++p) {
    std::memmove(history, history + kNewSamplesPerPass, kCarriedSamples * sizeof(double));
    for (int i = 0; i < kNewSamplesPerPass; ++i)
      history[kCarriedSamples + i] = samples[p * kNewSamplesPerPass + i];
    pass(history, channel, p, passSmr);
    for (int sb = 0; sb < kSubbands; ++sb) smr[sb] = std::max(smr[sb], passSmr[sb]);
  }
  return true;
}

void PsychoModel2::pass(const double* block, int channel, int passIndex, double* smr) {
  const Model2Tables& t = tables_;
  const int parts = t.partitionCount;

  double windowed[1024];
  for (int i = 0; i < 1024; ++i) windowed[i] = t.window[i] * block[i];
  double re[kFftLines], im[kFftLines], energy[kFftLines];
  fft_.transform(windowed, re, im);

  const int flipped = 1 - newSet_;
  newSet_ = flipped;
  oldestSet_ = flipped;
  oldSet_ = 1 - oldSet_;

  double* rNew = magnitude_[channel][newSet_];
  double* cosNew = phaseCos_[channel][newSet_];
  double* sinNew = phaseSin_[channel][newSet_];
  const double* rOld = magnitude_[channel][oldSet_];
  const double* cosOld = phaseCos_[channel][oldSet_];
  const double* sinOld = phaseSin_[channel][oldSet_];
  // The oldest set is the one being overwritten, so read it line by line first.
  const double* rOldest = magnitude_[channel][oldestSet_];
  const double* cosOldest = phaseCos_[channel][oldestSet_];
  const double* sinOldest = phaseSin_[channel][oldestSet_];

  double e[kMaxPartitions] = {}, cw[kMaxPartitions] = {};
  for (int i = 0; i < kFftLines; ++i) {
    double en = re[i] * re[i] + im[i] * im[i];
    double r, pc, ps;
    if (i < kFftLines - 1 && en <= kEnergyFloor) {
      en = kEnergyFloor;
      r = std::sqrt(en);
      pc = 1.0;
      ps = 0.0;
    } else if (en == 0.0) {
      r = 0.0;
      pc = 1.0;
      ps = 0.0;
    } else {
      r = std::sqrt(en);
      pc = re[i] / r;
      ps = im[i] / r;
    }
    energy[i] = en;

    // Predicted phase 2 p_old - p_oldest as a unit vector.
    const double co = cosOld[i], so = sinOld[i];
    const double c2 = co * co - so * so, s2 = 2.0 * co * so;
    const double cpp = c2 * cosOldest[i] + s2 * sinOldest[i];
    const double spp = s2 * cosOldest[i] - c2 * sinOldest[i];
    const double rp = 2.0 * rOld[i] - rOldest[i];
    const double denominator = r + std::fabs(rp);
    double c = 0.0;
    if (denominator != 0.0) {
      const double dx = r * pc - rp * cpp, dy = r * ps - rp * spp;
      c = std::sqrt(dx * dx + dy * dy) / denominator;
    }
    unpredictability_[passIndex][i] = c;
    rNew[i] = r;
    cosNew[i] = pc;
    sinNew[i] = ps;

    const int b = t.partitionOfLine[i];
    e[b] += en;
    cw[b] += en * c;
  }

  double nb[kMaxPartitions];
  for (int i = 0; i < parts; ++i) {
    double ecb = 0.0, ct = 0.0;
    const double* row = t.spreading[i];
    for (int j = 0; j < parts; ++j) {
      if (row[j] == 0.0) continue;
      ecb += row[j] * e[j];
      ct += row[j] * cw[j];
    }
    ct = ecb != 0.0 ? ct / ecb : 0.0;
    ct = std::clamp(ct, 0.05, 0.5);
    const double tb = -0.434294482 * std::log(ct) - 0.301029996;
    const double snr = std::max(t.minimumSnr[i], (1.0 - tb) * kNoiseMaskingTone + tb * t.toneMaskingNoise[i]);
    const double bc = std::exp(-snr * 0.2302585093);
    const double divisor = t.normalisation[i] * t.linesPerPartition[i];
    nb[i] = (ecb != 0.0 && bc != 0.0 && divisor != 0.0) ? ecb * bc / divisor : 0.0;
  }

  double thr[kFftLines];
  for (int i = 0; i < kFftLines; ++i) thr[i] = std::max(nb[t.partitionOfLine[i]], t.absoluteThreshold[i]);

  for (int sb = 0; sb < kSubbands; ++sb) {
    double sum = 0.0;
    for (int i = 16 * sb; i <= 16 * sb + 16; ++i) sum += energy[i];
    double mask;
    if (sb < 13) {
      double minimum = kMinimumStart;
      for (int i = 16 * sb; i <= 16 * sb + 16; ++i) minimum = std::min(minimum, thr[i]);
      mask = minimum * 17.0;
    } else {
      mask = 0.0;
      for (int i = 16 * sb; i <= 16 * sb + 16; ++i) mask += thr[i];
    }
    smr[sb] = 4.342944819 * std::log(sum / mask);
  }
}

}  // namespace tovik
