#include "mpeg/audio/analysis_filterbank.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace tovik {

namespace {

// The matrix element as the standard prints it, to 9 decimals.
double MatrixElement(int subband, int k) {
  const double value = std::cos((2 * subband + 1) * (16 - k) * std::numbers::pi / 64.0) * 1e9;
  return (value >= 0 ? std::floor(value + 0.5) : -std::floor(-value + 0.5)) / 1e9;
}

}  // namespace

// Columns k and 32 - k of the matrix are equal, columns k and 96 - k are
// opposite and column 48 is zero, so the 64 partial sums fold into 32:
// folded[0] = y0 + y32, folded[k] = y[k] + y[32 - k] (k = 1..15),
// folded[16] = y16, folded[16 + m] = y[32 + m] - y[64 - m] (m = 1..15).
AnalysisFilterbank::AnalysisFilterbank() {
  for (int i = 0; i < 512; ++i) reversedWindow_[511 - i] = kAnalysisWindow[i] / 2097152.0;
  for (int sb = 0; sb < kSubbands; ++sb) {
    for (int k = 0; k <= 16; ++k) matrixByColumn_[k][sb] = MatrixElement(sb, k);
    for (int m = 1; m < 16; ++m) matrixByColumn_[16 + m][sb] = MatrixElement(sb, 32 + m);
  }
  reset();
}

void AnalysisFilterbank::reset() { std::memset(input_, 0, sizeof input_); }

void AnalysisFilterbank::filterFrame(const int16_t* samples, int stride, int channel,
                                     double subband[kPartsPerFrame][kSlotsPerPart][kSubbands]) {
  double* x = input_[channel];
  for (int i = 0; i < kSamplesPerFrame; ++i) x[kHistory + i] = samples[i * stride] * (1.0 / 32768.0);

  for (int slot = 0; slot < kPartsPerFrame * kSlotsPerPart; ++slot) {
    // Window tap n weighs the sample n places before the slot's newest; with
    // the window stored reversed both run forwards from the oldest sample,
    // and so do the partial sums: yRev[u] = y[63 - u].
    const double* oldest = x + 32 * slot;
    double z[512];
    for (int m = 0; m < 512; ++m) z[m] = reversedWindow_[m] * oldest[m];
    double yRev[64];
    for (int u = 0; u < 64; ++u) yRev[u] = z[u];
    for (int i = 1; i < 8; ++i)
      for (int u = 0; u < 64; ++u) yRev[u] += z[64 * i + u];
    const auto y = [&yRev](int k) { return yRev[63 - k]; };

    double folded[kSubbands];
    folded[0] = y(0) + y(32);
    for (int k = 1; k < 16; ++k) folded[k] = y(k) + y(32 - k);
    folded[16] = y(16);
    for (int m = 1; m < 16; ++m) folded[16 + m] = y(32 + m) - y(64 - m);

    double sums[kSubbands] = {};
    for (int k = 0; k < kSubbands; ++k) {
      const double f = folded[k];
      for (int sb = 0; sb < kSubbands; ++sb) sums[sb] += matrixByColumn_[k][sb] * f;
    }
    std::memcpy(subband[slot / kSlotsPerPart][slot % kSlotsPerPart], sums, sizeof sums);
  }
  std::memmove(x, x + kSamplesPerFrame, kHistory * sizeof(double));
}

}  // namespace tovik
