// Forward and inverse DCT: IEEE 1180 accuracy of the inverse transform, the
// forward transform against double precision, and packed = portable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "mpeg/video/block_sad.h"
#include "mpeg/video/forward_dct.h"
#include "mpeg/video/inverse_dct.h"

namespace tovik {
namespace {

// The random generator of IEEE Std 1180-1990.
class Ieee1180Random {
 public:
  int Next(int low, int high) {
    state_ = state_ * 1103515245u + 12345u;
    const long i = long(state_ & 0x7FFFFFFE);
    const double x = double(i) / double(0x7FFFFFFF) * (low + high + 1);
    return int(x) - low;
  }

 private:
  uint32_t state_ = 1;
};

struct Ieee1180Figures {
  int peak = 0;
  double worstPixelMeanSquare = 0, overallMeanSquare = 0;
  double worstPixelMean = 0, overallMean = 0;
};

// Runs the standard's 10 000 blocks of one range and sign through both
// inverse transforms under test; the reference work is shared.
constexpr int kTransformsUnderTest = 2;
void (*const kInverseDcts[kTransformsUnderTest])(int16_t*) = {InverseDctFixed, InverseDctDouble};

struct Ieee1180Run {
  Ieee1180Figures figures[kTransformsUnderTest];
};

Ieee1180Run RunIeee1180(int low, int high, int sign) {
  constexpr int kBlocks = 10000;
  Ieee1180Random random;
  long errorSum[kTransformsUnderTest][64] = {}, squareSum[kTransformsUnderTest][64] = {};
  Ieee1180Run run;
  for (int b = 0; b < kBlocks; ++b) {
    int16_t pixels[64];
    for (int16_t& p : pixels) p = int16_t(sign * random.Next(low, high));
    double coefficients[64];
    ForwardDctDouble(pixels, coefficients);
    double rounded[64];
    for (int i = 0; i < 64; ++i) rounded[i] = std::clamp(std::floor(coefficients[i] + 0.5), -2048.0, 2047.0);
    double reference[64];
    InverseDctReference(rounded, reference);
    for (int t = 0; t < kTransformsUnderTest; ++t) {
      int16_t block[64];
      for (int i = 0; i < 64; ++i) block[i] = int16_t(rounded[i]);
      kInverseDcts[t](block);
      for (int i = 0; i < 64; ++i) {
        const int expected = int(std::clamp(std::floor(reference[i] + 0.5), -256.0, 255.0));
        const int error = std::clamp(int(block[i]), -256, 255) - expected;
        run.figures[t].peak = std::max(run.figures[t].peak, std::abs(error));
        errorSum[t][i] += error;
        squareSum[t][i] += error * error;
      }
    }
  }
  for (int t = 0; t < kTransformsUnderTest; ++t) {
    Ieee1180Figures& f = run.figures[t];
    for (int i = 0; i < 64; ++i) {
      f.worstPixelMean = std::max(f.worstPixelMean, std::fabs(double(errorSum[t][i]) / kBlocks));
      f.worstPixelMeanSquare = std::max(f.worstPixelMeanSquare, double(squareSum[t][i]) / kBlocks);
      f.overallMean += double(errorSum[t][i]);
      f.overallMeanSquare += double(squareSum[t][i]);
    }
    f.overallMean = std::fabs(f.overallMean) / (64.0 * kBlocks);
    f.overallMeanSquare /= 64.0 * kBlocks;
  }
  return run;
}

TEST(InverseDct, MeetsIeee1180Accuracy) {
  struct Range {
    int low, high;
  };
  for (Range range : {Range{256, 255}, Range{5, 5}, Range{300, 300}}) {
    for (int sign : {1, -1}) {
      const Ieee1180Run run = RunIeee1180(range.low, range.high, sign);
      for (int t = 0; t < kTransformsUnderTest; ++t) {
        const Ieee1180Figures& f = run.figures[t];
        SCOPED_TRACE(::testing::Message() << (t == 0 ? "fixed point" : "double") << " L=" << range.low
                                          << " H=" << range.high << " sign=" << sign);
        EXPECT_LE(f.peak, 1);
        EXPECT_LE(f.worstPixelMeanSquare, 0.06);
        EXPECT_LE(f.overallMeanSquare, 0.02);
        EXPECT_LE(f.worstPixelMean, 0.015);
        EXPECT_LE(f.overallMean, 0.0015);
      }
    }
  }
}

TEST(InverseDct, ZeroInZeroOut) {
  for (auto idct : {&InverseDctFixed, &InverseDctFixedPortable, &InverseDctDouble}) {
    int16_t block[64] = {};
    idct(block);
    for (int16_t v : block) EXPECT_EQ(v, 0);
  }
}

TEST(InverseDct, DoublePrecisionTreatsALoneMismatchBitAsEmpty) {
  int16_t block[64] = {};
  block[63] = 1;
  InverseDctDouble(block);
  for (int16_t v : block) EXPECT_EQ(v, 0);
}

TEST(InverseDct, PackedAndPortableAgreeOnRandomBlocks) {
  std::mt19937 rng(7);
  // Two blocks side by side for the pair form: the previous one and this one.
  alignas(32) int16_t pair[128] = {}, expected[128] = {};
  // The last four blocks and their transforms for the form of four.
  int16_t lastFour[256] = {}, expectedFour[256] = {};
  for (int b = 0; b < 20000; ++b) {
    // Sparse blocks like real ones, dense full-range ones, and the extremes of
    // the range with random signs (sums past 16 bits, saturated).
    const int limit = b % 2 ? 2047 : 300;
    const int density = b % 3 == 0 ? 64 : 6;
    int16_t block[64] = {};
    if (b % 5 == 4) {
      for (int16_t& x : block) x = rng() % 2 ? 2047 : -2048;
    } else {
      for (int i = 0; i < density; ++i) block[rng() % 64] = int16_t(int(rng() % (2 * limit + 1)) - limit);
    }
    int16_t packed[64], portable[64];
    std::copy(block, block + 64, packed);
    std::copy(block, block + 64, portable);
    InverseDctFixed(packed);
    InverseDctFixedPortable(portable);
    ASSERT_TRUE(std::equal(packed, packed + 64, portable)) << "block " << b;
    std::copy(lastFour + 64, lastFour + 256, lastFour);
    std::copy(block, block + 64, lastFour + 192);
    std::copy(expectedFour + 64, expectedFour + 256, expectedFour);
    std::copy(portable, portable + 64, expectedFour + 192);
    if (HaveVeryWideVectors()) {
      int16_t four[256];
      std::copy(lastFour, lastFour + 256, four);
      InverseDctFixedVeryWideQuad(four);
      ASSERT_TRUE(std::equal(four, four + 256, expectedFour)) << "512-bit four, block " << b;
    }
    if (!HaveWideVectors()) continue;
    std::copy(block, block + 64, packed);
    InverseDctFixedWide(packed);
    ASSERT_TRUE(std::equal(packed, packed + 64, portable)) << "wide, block " << b;
    std::copy(pair + 64, pair + 128, pair);
    std::copy(block, block + 64, pair + 64);
    std::copy(expected + 64, expected + 128, expected);
    std::copy(portable, portable + 64, expected + 64);
    InverseDctFixedWidePair(pair);
    ASSERT_TRUE(std::equal(pair, pair + 128, expected)) << "wide pair, block " << b;
    std::copy(block, block + 64, pair + 64);
  }
}

TEST(ForwardDct, FixedPointStaysWithinOneOfDoublePrecision) {
  std::mt19937 rng(11);
  double squareError = 0;
  int peak = 0;
  const int blocks = 20000;
  for (int b = 0; b < blocks; ++b) {
    int16_t pixels[64];
    // Smooth intra-like blocks, noisy residuals and the range extremes.
    const int kind = b % 3;
    for (int i = 0; i < 64; ++i) {
      if (kind == 0) pixels[i] = int16_t(int(rng() % 40) + (i % 8) * 6 + (i / 8) * 4 - 128);
      else if (kind == 1) pixels[i] = int16_t(int(rng() % 61) - 30);
      else pixels[i] = rng() % 2 ? 255 : -256;
    }
    double reference[64];
    ForwardDctDouble(pixels, reference);
    int16_t fixed[64];
    ForwardDctFixed(pixels, fixed);
    for (int i = 0; i < 64; ++i) {
      const double error = fixed[i] - reference[i];
      peak = std::max(peak, int(std::ceil(std::fabs(error) - 1e-9)));
      squareError += error * error;
    }
  }
  EXPECT_LE(peak, 1);
  EXPECT_LE(squareError / (64.0 * blocks), 0.1);
}

TEST(ForwardDct, FlatBlockGivesEightTimesItsValueAsDc) {
  for (int value : {-256, -128, -1, 0, 1, 77, 255}) {
    int16_t pixels[64];
    std::fill(pixels, pixels + 64, int16_t(value));
    int16_t out[64];
    ForwardDctFixed(pixels, out);
    EXPECT_EQ(out[0], 8 * value) << value;
    for (int i = 1; i < 64; ++i) EXPECT_EQ(out[i], 0) << value << " at " << i;
  }
}

TEST(ForwardDct, PackedAndPortableAgreeOnRandomBlocks) {
  std::mt19937 rng(5);
  for (int b = 0; b < 20000; ++b) {
    int16_t pixels[64];
    for (int16_t& p : pixels) p = int16_t(int(rng() % 512) - 256);
    int16_t packed[64], portable[64];
    ForwardDctFixed(pixels, packed);
    ForwardDctFixedPortable(pixels, portable);
    ASSERT_TRUE(std::equal(packed, packed + 64, portable)) << "block " << b;
  }
}

// A macroblock at (16, 16) of 48 x 48 planes (chroma 24 x 24), so that a
// form reading the wrong place reads other samples.
struct MacroblockPlanes {
  static constexpr int kStride = 48;
  std::vector<uint8_t> source[3], prediction[3];
  MacroblockPlanes() {
    for (int c = 0; c < 3; ++c) {
      const size_t size = c == 0 ? kStride * kStride : kStride * kStride / 4;
      source[c].assign(size, 0);
      prediction[c].assign(size, 0);
    }
  }
  size_t Corner(int c) const { return c == 0 ? 16 * kStride + 16 : 8 * (kStride / 2) + 8; }
  // Block b's 8 x 8 samples start here (0-3 luma quadrants, 4 Cb, 5 Cr).
  size_t BlockStart(int b) const {
    return b < 4 ? Corner(0) + size_t(8 * (b >> 1)) * kStride + 8 * (b & 1) : Corner(b - 3);
  }
  int Stride(int b) const { return b < 4 ? kStride : kStride / 2; }
  void Transform(void (*form)(const uint8_t* const*, const uint8_t* const*, int, int16_t*), int16_t out[384]) const {
    const uint8_t* s[3];
    const uint8_t* p[3];
    for (int c = 0; c < 3; ++c) {
      s[c] = source[c].data() + Corner(c);
      p[c] = prediction[c].data() + Corner(c);
    }
    form(s, p, kStride, out);
  }
  // Each block's error through the portable block transform.
  void Expected(int16_t out[384]) const {
    for (int b = 0; b < 6; ++b) {
      const int c = b < 4 ? 0 : b - 3;
      int16_t error[64];
      for (int i = 0; i < 64; ++i) {
        const size_t at = BlockStart(b) + size_t(i / 8) * Stride(b) + i % 8;
        error[i] = int16_t(source[c][at] - prediction[c][at]);
      }
      ForwardDctFixedPortable(error, out + 64 * b);
    }
  }
};

TEST(ForwardDct, MacroblockFormsTransformEachBlocksErrorAsTheBlockTransformDoes) {
  std::vector<std::pair<const char*, void (*)(const uint8_t* const*, const uint8_t* const*, int, int16_t*)>> forms = {
      {"portable", ForwardDctMacroblockPortable}, {"packed", ForwardDctMacroblock}};
  if (HaveWideVectors()) forms.push_back({"wide", ForwardDctMacroblockWide});
  if (HaveVeryWideVectors()) forms.push_back({"512-bit", ForwardDctMacroblockVeryWide});
  // Sample makers: random, the largest errors of either sign, a checkerboard
  // of +-255 (the row pass saturates), intra-like against 128.
  enum Kind { kRandom, kPlus255, kMinus255, kChecker, kIntra, kKinds };
  std::mt19937 rng(17);
  for (int trial = 0; trial < 400; ++trial) {
    const int kind = trial % kKinds;
    MacroblockPlanes planes;
    for (int c = 0; c < 3; ++c)
      for (size_t i = 0; i < planes.source[c].size(); ++i) {
        const size_t row = i / planes.Stride(c == 0 ? 0 : 4), col = i % planes.Stride(c == 0 ? 0 : 4);
        uint8_t s = uint8_t(rng()), p = uint8_t(rng());
        if (kind == kPlus255) s = 255, p = 0;
        if (kind == kMinus255) s = 0, p = 255;
        if (kind == kChecker) s = (row + col) % 2 ? 255 : 0, p = 255 - s;
        if (kind == kIntra) p = 128;
        planes.source[c][i] = s;
        planes.prediction[c][i] = p;
      }
    // Outside the macroblock, samples no form may read.
    if (kind != kRandom)
      for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < planes.Corner(c); ++i) planes.source[c][i] = uint8_t(rng());
    alignas(32) int16_t expected[384], out[384];
    planes.Expected(expected);
    for (const auto& [name, form] : forms) {
      std::fill(out, out + 384, int16_t(0x5555));
      planes.Transform(form, out);
      for (int i = 0; i < 384; ++i)
        ASSERT_EQ(out[i], expected[i]) << name << ", trial " << trial << ", block " << i / 64 << ", value " << i % 64;
    }
  }
}

TEST(ForwardDct, InverseOfForwardGivesTheBlockBack) {
  std::mt19937 rng(3);
  int worst = 0;
  for (int b = 0; b < 2000; ++b) {
    int16_t pixels[64], block[64];
    for (int16_t& p : pixels) p = int16_t(int(rng() % 256) - 128);
    ForwardDctFixed(pixels, block);
    InverseDctFixed(block);
    for (int i = 0; i < 64; ++i) worst = std::max(worst, std::abs(block[i] - pixels[i]));
  }
  EXPECT_LE(worst, 1);
}

}  // namespace
}  // namespace tovik
