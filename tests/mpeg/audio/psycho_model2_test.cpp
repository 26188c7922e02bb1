#include "mpeg/audio/psycho_model2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "mpeg/audio/real_fft.h"

namespace {

using tovik::kFftLines;
using tovik::Model2Tables;
using tovik::PsychoModel2;

// A direct DFT line of a real block.
std::complex<double> DftLine(const double* block, int line) {
  std::complex<double> sum = 0.0;
  for (int n = 0; n < 1024; ++n) sum += block[n] * std::polar(1.0, -2.0 * std::numbers::pi * line * n / 1024.0);
  return sum;
}

TEST(RealFft, MatchesTheDirectTransform) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> value(-30000.0, 30000.0);
  std::vector<double> block(1024);
  for (double& v : block) v = value(rng);
  tovik::RealFft1024 fft;
  std::vector<double> re(kFftLines), im(kFftLines);
  fft.transform(block.data(), re.data(), im.data());
  for (int line : {0, 1, 2, 100, 255, 256, 257, 511, 512}) {
    const auto expected = DftLine(block.data(), line);
    EXPECT_NEAR(re[line], expected.real(), 1e-6 * 3e7) << line;
    EXPECT_NEAR(im[line], expected.imag(), 1e-6 * 3e7) << line;
  }
}

TEST(Model2Tables, AbsoluteThresholdAnchors) {
  Model2Tables t;
  ASSERT_TRUE(t.build(44100));
  const double first[12] = {45.05, 25.87, 18.70, 14.85, 12.41, 10.72, 9.47, 8.50, 7.73, 7.10, 6.56, 6.11};
  // The anchors hold to 0.01 dB (a little more for the doubles' own rounding).
  constexpr double kTolerance = 0.01 + 1e-9;
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(t.absoluteThresholdDb[i], first[i], kTolerance) << "line " << i;
  const std::pair<int, double> anchors[] = {{50, -1.37}, {76, -4.98}, {100, -1.33}, {200, 7.07}, {300, 29.84}, {350, 53.21}};
  for (const auto& [line, db] : anchors) EXPECT_NEAR(t.absoluteThresholdDb[line], db, kTolerance) << "line " << line;
  EXPECT_EQ(*std::min_element(t.absoluteThresholdDb, t.absoluteThresholdDb + kFftLines), t.absoluteThresholdDb[76]);

  // Runs of 4 from line 96, of 8 from 192, then two flat stretches.
  for (int i = 96; i < 192; ++i) EXPECT_EQ(t.absoluteThresholdDb[i], t.absoluteThresholdDb[i / 4 * 4]) << i;
  for (int i = 192; i < 368; ++i) EXPECT_EQ(t.absoluteThresholdDb[i], t.absoluteThresholdDb[i / 8 * 8]) << i;
  EXPECT_NE(t.absoluteThresholdDb[95], t.absoluteThresholdDb[94]);
  for (int i = 368; i < 464; ++i) EXPECT_EQ(t.absoluteThresholdDb[i], 69.13) << i;
  for (int i = 464; i < kFftLines; ++i) EXPECT_EQ(t.absoluteThresholdDb[i], 96.00) << i;

  EXPECT_NEAR(t.absoluteThreshold[0], 488357088.0, 488357088.0 * 1e-6);
  EXPECT_NEAR(t.absoluteThreshold[76], 4849.95, 0.01);
  EXPECT_NEAR(t.absoluteThreshold[400], 124950298624.0, 124950298624.0 * 1e-6);
  EXPECT_NEAR(t.absoluteThreshold[500], 60776765194240.0, 60776765194240.0 * 1e-6);

  const std::pair<int, std::array<double, 3>> otherRates[] = {{32000, {58.23, 33.44, 24.17}},
                                                              {48000, {42.10, 24.17, 17.47}}};
  for (const auto& [rate, values] : otherRates) {
    ASSERT_TRUE(t.build(rate));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(t.absoluteThresholdDb[i], values[i], kTolerance) << rate << " line " << i;
  }
  EXPECT_FALSE(t.build(22050));
}

TEST(Model2Tables, PartitionsAndSpreading) {
  Model2Tables t;
  ASSERT_TRUE(t.build(44100));
  EXPECT_EQ(t.partitionCount, 63);
  EXPECT_EQ(t.partitionOfLine[0], 0);
  EXPECT_EQ(t.partitionOfLine[512], t.partitionCount - 1);
  int lines = 0;
  for (int b = 0; b < t.partitionCount; ++b) {
    lines += t.linesPerPartition[b];
    if (b > 0) {
      EXPECT_GT(t.partitionCentre[b], t.partitionCentre[b - 1]);
    }
  }
  EXPECT_EQ(lines, kFftLines);
  // Every partition spans at most a third of a critical band from its first line.
  for (int i = 1; i < kFftLines; ++i) {
    const int b = t.partitionOfLine[i];
    EXPECT_TRUE(b == t.partitionOfLine[i - 1] || b == t.partitionOfLine[i - 1] + 1);
    const int opener = static_cast<int>(std::find(t.partitionOfLine, t.partitionOfLine + kFftLines, b) - t.partitionOfLine);
    EXPECT_LE(t.lineBark[i] - t.lineBark[opener], 0.33 + 1e-12);
  }
  // The low lines each open a partition: 43 Hz is more than a third of the 100 Hz bands.
  EXPECT_EQ(t.partitionOfLine[5], 5);
  EXPECT_NEAR(t.lineBark[512], 24.0 + (22050.0 - 15500.0) / 9500.0, 1e-12);

  for (int i = 0; i < t.partitionCount; ++i) {
    EXPECT_NEAR(t.spreading[i][i], 1.0, 1e-3) << i;  // 0 dB at distance 0
    double sum = 0.0;
    for (int j = 0; j < t.partitionCount; ++j) sum += t.spreading[i][j];
    EXPECT_DOUBLE_EQ(t.normalisation[i], sum);
    EXPECT_EQ(t.toneMaskingNoise[i], std::max(15.5 + t.partitionCentre[i], 24.5));
  }
  // Masking reaches further up in frequency than down.
  EXPECT_GT(t.spreading[40][30], t.spreading[30][40]);
  EXPECT_GT(t.spreading[40][30], 0.0);
  EXPECT_EQ(t.spreading[0][62], 0.0);
  EXPECT_EQ(t.minimumSnr[0], 20.0);
  EXPECT_EQ(t.minimumSnr[t.partitionCount - 1], 3.5);
}

std::vector<int16_t> Sine(double frequency, double amplitude, int count) {
  std::vector<int16_t> s(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    s[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * frequency * i / 44100.0)));
  return s;
}

TEST(PsychoModel2, SilenceGivesFiniteRatios) {
  PsychoModel2 model;
  model.reset();
  std::vector<int16_t> silence(1152, 0);
  std::vector<double> history(tovik::kModel2HistoryLength, 0.0);
  double smr[32];
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(model.analyse(silence.data(), history.data(), 0, smr, 44100));
    for (double v : smr) {
      EXPECT_TRUE(std::isfinite(v));
      EXPECT_LT(v, -40.0);  // the floor energy lies far below the threshold in quiet
    }
  }
}

TEST(PsychoModel2, ToneStandsOutInItsSubband) {
  PsychoModel2 model;
  model.reset();
  const auto tone = Sine(1000.0, 8000.0, 1152 * 4);
  std::vector<double> history(tovik::kModel2HistoryLength, 0.0);
  double smr[32];
  for (int frame = 0; frame < 4; ++frame) ASSERT_TRUE(model.analyse(tone.data() + 1152 * frame, history.data(), 0, smr, 44100));
  // 1 kHz is FFT line 23, in subband 1 (lines 16 to 32).
  EXPECT_GT(smr[1], 30.0);
  for (int sb = 4; sb < 32; ++sb) EXPECT_LT(smr[sb], smr[1] - 40.0) << sb;
}

TEST(PsychoModel2, FirstPassesPredictFromEmptyHistory) {
  PsychoModel2 model;
  model.reset();
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> value(-20000, 20000);
  std::vector<int16_t> samples(1152);
  for (auto& s : samples) s = static_cast<int16_t>(value(rng));

  // The blocks of the first frame's two passes, windowed.
  Model2Tables t;
  ASSERT_TRUE(t.build(44100));
  std::vector<double> block1(1024, 0.0), block2(1024);
  for (int i = 480; i < 1024; ++i) block1[i] = t.window[i] * samples[i - 480];
  for (int i = 0; i < 1024; ++i) block2[i] = t.window[i] * samples[96 + i];

  std::vector<double> history(tovik::kModel2HistoryLength, 0.0);
  double smr[32];
  ASSERT_TRUE(model.analyse(samples.data(), history.data(), 0, smr, 44100));
  // First pass: nothing to predict from, so every line is fully unpredictable.
  for (int line = 0; line < kFftLines; ++line) EXPECT_DOUBLE_EQ(model.unpredictability(0)[line], 1.0) << line;
  // Second pass: the prediction is twice the first pass's line with twice its phase.
  for (int line : {1, 23, 100, 301, 511}) {
    const auto x1 = DftLine(block1.data(), line), x2 = DftLine(block2.data(), line);
    const auto predicted = std::polar(2.0 * std::abs(x1), 2.0 * std::arg(x1));
    const double expected = std::abs(x2 - predicted) / (std::abs(x2) + std::abs(predicted));
    EXPECT_NEAR(model.unpredictability(1)[line], expected, 1e-9) << line;
  }
  // The other channel shares the age selectors but keeps its own history:
  // the same samples give the same predictions.
  std::vector<double> otherHistory(tovik::kModel2HistoryLength, 0.0);
  const std::vector<double> channel0(model.unpredictability(1), model.unpredictability(1) + kFftLines);
  ASSERT_TRUE(model.analyse(samples.data(), otherHistory.data(), 1, smr, 44100));
  for (int line = 0; line < kFftLines; ++line) EXPECT_DOUBLE_EQ(model.unpredictability(1)[line], channel0[line]) << line;
}

}  // namespace
