#include "mpeg/audio/psycho_tables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovik {

namespace {

constexpr double kBandEdgesHz[27] = {0,    100,  200,  300,  400,  510,  630,  770,   920,
                                     1080, 1270, 1480, 1720, 2000, 2320, 2700, 3150,  3700,
                                     4400, 5300, 6400, 7700, 9500, 12000, 15500, 25000, 30000};

constexpr double kMinimumSnrByBand[27] = {20,  20,  20,  20,  20,  17,  15,  10,  7,
                                          4.4, 4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 4.5,
                                          4.5, 4.5, 4.5, 4.5, 4.5, 4.5, 3.5, 3.5, 3.5};

// Energy of a 0 dB threshold on the scale of FFT energies of raw 16-bit samples.
constexpr double kThresholdOffsetDb = 41.837375;

// Threshold in quiet in dB (Terhardt's approximation).
double ThresholdInQuietDb(double frequencyHz) {
  const double f = frequencyHz / 1000.0;
  return 3.64 * std::pow(f, -0.8) - 6.5 * std::exp(-0.6 * (f - 3.3) * (f - 3.3)) + 0.001 * f * f * f * f;
}

double Bark(double frequencyHz) {
  int j = 1;
  while (j < 26 && kBandEdgesHz[j] < frequencyHz) ++j;
  return j - 1 + (frequencyHz - kBandEdgesHz[j - 1]) / (kBandEdgesHz[j] - kBandEdgesHz[j - 1]);
}

// The FFT line whose threshold stands for table line i: the low lines follow
// the FFT closely, higher up the table holds one value per run of 4 or 8
// lines taken just after the run, and the top is flat.
double ThresholdLineDb(int i, int samplingRateHz) {
  int fftLine;
  if (i < 48)
    fftLine = i + 1;
  else if (i < 96)
    fftLine = i + 2;
  else if (i < 192)
    fftLine = 96 + (i - 96) / 4 * 4 + 4;
  else if (i < 368)
    fftLine = 192 + (i - 192) / 8 * 8 + 8;
  else
    return i < 464 ? 69.13 : 96.00;
  const double db = ThresholdInQuietDb(fftLine * static_cast<double>(samplingRateHz) / 1024.0);
  return std::round(db * 100.0) / 100.0;
}

double Spreading(double fromCentre, double intoCentre) {
  const double t = (intoCentre - fromCentre) * 1.05;
  const double x = (t >= 0.5 && t <= 2.5) ? 8.0 * ((t - 0.5) * (t - 0.5) - 2.0 * (t - 0.5)) : 0.0;
  const double t2 = t + 0.474;
  const double y = 15.811389 + 7.5 * t2 - 17.5 * std::sqrt(1.0 + t2 * t2);
  return y <= -100.0 ? 0.0 : std::exp((x + y) * 0.2302585093);
}

}  // namespace

bool Model2Tables::build(int samplingRateHz) {
  if (samplingRateHz != 32000 && samplingRateHz != 44100 && samplingRateHz != 48000) return false;

  for (int i = 0; i < 1024; ++i) window[i] = 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * (i - 0.5) / 1024.0));

  for (int i = 0; i < kFftLines; ++i) lineBark[i] = Bark(i * static_cast<double>(samplingRateHz) / 1024.0);

  partitionCount = 0;
  int opener = 0;
  double barkSum[kMaxPartitions] = {};
  for (int i = 0; i < kFftLines; ++i) {
    if (i == 0 || lineBark[i] - lineBark[opener] > 0.33) {
      if (partitionCount == kMaxPartitions) return false;
      opener = i;
      linesPerPartition[partitionCount] = 0;
      ++partitionCount;
    }
    const int b = partitionCount - 1;
    partitionOfLine[i] = b;
    ++linesPerPartition[b];
    barkSum[b] += lineBark[i];
  }
  for (int b = 0; b < partitionCount; ++b) {
    partitionCentre[b] = barkSum[b] / linesPerPartition[b];
    toneMaskingNoise[b] = std::max(15.5 + partitionCentre[b], 24.5);
    const int band = std::min(26, static_cast<int>(partitionCentre[b] + 0.5));
    minimumSnr[b] = kMinimumSnrByBand[band];
  }
  for (int i = 0; i < partitionCount; ++i) {
    normalisation[i] = 0.0;
    for (int j = 0; j < partitionCount; ++j) {
      spreading[i][j] = Spreading(partitionCentre[j], partitionCentre[i]);
      normalisation[i] += spreading[i][j];
    }
  }

  for (int i = 0; i < kFftLines; ++i) {
    absoluteThresholdDb[i] = ThresholdLineDb(i, samplingRateHz);
    absoluteThreshold[i] = std::pow(10.0, (absoluteThresholdDb[i] + kThresholdOffsetDb) / 10.0);
  }
  return true;
}

}  // namespace tovik
