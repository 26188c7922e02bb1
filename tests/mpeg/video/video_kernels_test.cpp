// The kernel table: which routines each processor variant and DCT method take,
// and that the joined forward transform and quantiser compute what the two
// steps compute.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "mpeg/video/block_sad.h"
#include "mpeg/video/forward_dct.h"
#include "mpeg/video/inverse_dct.h"
#include "mpeg/video/macroblock_transform.h"
#include "mpeg/video/prediction.h"
#include "mpeg/video/quantise.h"
#include "mpeg/video/stream_parameters.h"
#include "mpeg/video/video_kernels.h"

namespace tovik {
namespace {

// Checks a kernel table's measure routines against an expected table entry by entry, except where
// the running processor's wider vectors replace an entry; the variant number is printed only when
// a check fails, so one failing variant can be told from another.
void ExpectMeasures(const MotionMeasures& m, const MotionMeasures& expected, int variant) {
  EXPECT_EQ(m.sad, expected.sad) << variant;
  // Every variant scans rows on the widest vectors the processor has.
  EXPECT_EQ(m.scanRow, HaveVeryWideVectors() ? &ScanRowVeryWide
                       : HaveWideVectors()   ? &ScanRowWide
                                             : expected.scanRow)
      << variant;
  EXPECT_EQ(m.halfPelSad, expected.halfPelSad) << variant;
  // The packed variants take the 256-bit sums where the processor has them.
  const bool wideSums = HaveWideVectors() && &expected == &kPackedMeasures;
  const bool veryWideSums = HaveVeryWideVectors() && &expected == &kPackedMeasures;
  // The very-wide test is written first, so it wins when the processor has both wide and very wide
  // vectors.
  EXPECT_EQ(m.sse, veryWideSums ? &SseVeryWide : wideSums ? &SseWide : expected.sse) << variant;
  EXPECT_EQ(m.interpolatedSse, veryWideSums ? &InterpolatedSseVeryWide
                               : wideSums   ? &InterpolatedSseWide
                                            : expected.interpolatedSse)
      << variant;
  EXPECT_EQ(m.activity, veryWideSums ? &ActivityVeryWide : wideSums ? &ActivityWide : expected.activity) << variant;
  // Like scanRow, the nine half-pel sums move up with the processor whichever table is expected.
  EXPECT_EQ(m.nineHalfPelSads, HaveVeryWideVectors() ? &NineHalfPelSadsVeryWide
                               : HaveWideVectors()   ? &NineHalfPelSadsWide
                                                     : expected.nineHalfPelSads)
      << variant;
}

// Both the packed and 3DNow variants must give the same table; the second argument 0 is the
// fixed-point DCT method, which the next test compares with methods 1 and 2.
TEST(VideoKernels, EachProcessorVariantTakesItsRoutines) {
  for (int variant : {kVariantPacked, kVariant3DNow}) {
    const VideoKernels k = VideoKernelsFor(variant, 0);
    ExpectMeasures(k.measures, kPackedMeasures, variant);
    EXPECT_TRUE(k.bCoarseToFineSearch) << variant;
    EXPECT_EQ(k.predictMacroblock, &PredictMacroblockPacked) << variant;
    EXPECT_EQ(k.verticalActivity, &VerticalActivityPacked) << variant;
    // The add routine has no 256-bit tier, so a wide-only processor keeps the packed one.
    EXPECT_EQ(k.addMacroblock, HaveVeryWideVectors() ? &AddMacroblockVeryWide : &AddMacroblockPacked) << variant;
    EXPECT_EQ(k.inverseQuantiseIntra, HaveVeryWideVectors() ? &InverseQuantiseIntraBlockVeryWide
                                      : HaveWideVectors()   ? &InverseQuantiseIntraBlockWide
                                                            : &InverseQuantiseIntraBlockPacked)
        << variant;
    EXPECT_EQ(k.inverseQuantiseNonIntra, HaveVeryWideVectors() ? &InverseQuantiseNonIntraBlockVeryWide
                                         : HaveWideVectors()   ? &InverseQuantiseNonIntraBlockWide
                                                               : &InverseQuantiseNonIntraBlockPacked)
        << variant;
    EXPECT_EQ(k.inverseDct, HaveWideVectors() ? &InverseDctFixedWide : &InverseDctFixed) << variant;
    // The pair and quad inverse transforms are checked only where the processor has the vectors
    // for them; otherwise this test says nothing about those entries.
    if (HaveWideVectors()) {
      EXPECT_EQ(k.inverseDctPair, &InverseDctFixedWidePair) << variant;
    }
    if (HaveVeryWideVectors()) {
      EXPECT_EQ(k.inverseDctQuad, &InverseDctFixedVeryWideQuad) << variant;
    }
    EXPECT_EQ(k.forwardDctMacroblock, HaveVeryWideVectors() ? &ForwardDctMacroblockVeryWide
                                      : HaveWideVectors()   ? &ForwardDctMacroblockWide
                                                            : &ForwardDctMacroblock)
        << variant;
    const QuantiseIntraFunction intra = HaveVeryWideVectors() ? &QuantiseIntraBlockVeryWide
                                        : HaveWideVectors()   ? &QuantiseIntraBlockWide
                                                              : &QuantiseIntraBlockPacked;
    const QuantiseNonIntraFunction nonIntra = HaveVeryWideVectors() ? &QuantiseNonIntraBlockVeryWide
                                              : HaveWideVectors()   ? &QuantiseNonIntraBlockWide
                                                                    : &QuantiseNonIntraBlockPacked;
    EXPECT_EQ(k.quantiseIntra, intra) << variant;
    EXPECT_EQ(k.quantiseNonIntra, nonIntra) << variant;
  }
  // The portable variant takes its own plain routines for every entry except the measure entries
  // that ExpectMeasures lets the processor upgrade.
  const VideoKernels k = VideoKernelsFor(kVariantPortable, 0);
  ExpectMeasures(k.measures, kVariant3Measures, kVariantPortable);
  EXPECT_FALSE(k.bCoarseToFineSearch);
  EXPECT_EQ(k.predictMacroblock, &PredictMacroblockPortable);
  EXPECT_EQ(k.verticalActivity, &VerticalActivityPortable);
  // Even the portable variant takes the packed add routine.
  EXPECT_EQ(k.addMacroblock, &AddMacroblockPacked);
  EXPECT_EQ(k.inverseQuantiseIntra, &InverseQuantiseIntraBlock);
  EXPECT_EQ(k.inverseQuantiseNonIntra, &InverseQuantiseNonIntraBlock);
  EXPECT_EQ(k.inverseDct, &InverseDctFixedPortable);
  EXPECT_EQ(k.forwardDctMacroblock, &ForwardDctMacroblockPortable);
  EXPECT_EQ(k.quantiseIntra, &QuantiseIntraBlock);
  EXPECT_EQ(k.quantiseNonIntra, &QuantiseNonIntraBlock);
  // At method 0 the joined transform entries are empty, so the separate forward DCT and quantiser
  // routines checked above are the ones used.
  EXPECT_EQ(k.transformIntra, nullptr);
  EXPECT_EQ(k.transformNonIntra, nullptr);
}

// Method 1 keeps the fixed-point transforms of method 0, while method 2 swaps in the
// double-precision inverse DCT and drops the 16-bit forward DCT.
TEST(VideoKernels, DctMethodTwoTakesTheDoublePrecisionTransforms) {
  for (int variant : {kVariantPacked, kVariantPortable}) {
    const VideoKernels fixed = VideoKernelsFor(variant, 0), methodOne = VideoKernelsFor(variant, 1);
    const VideoKernels exact = VideoKernelsFor(variant, 2);
    EXPECT_EQ(methodOne.forwardDctMacroblock, fixed.forwardDctMacroblock) << variant;
    EXPECT_EQ(methodOne.inverseDct, fixed.inverseDct) << variant;
    EXPECT_EQ(exact.inverseDct, &InverseDctDouble) << variant;
    // No 16-bit coefficients: the double transform and quantiser in one step.
    EXPECT_EQ(exact.forwardDctMacroblock, nullptr) << variant;
    EXPECT_NE(exact.transformIntra, nullptr) << variant;
    EXPECT_NE(exact.transformNonIntra, nullptr) << variant;
    // Pairs of blocks take each block's transform.
    std::mt19937 rng(variant);
    alignas(32) int16_t pair[128], each[128];
    for (int16_t& x : pair) x = int16_t(int(rng() % 601) - 300);
    std::copy(pair, pair + 128, each);
    // Method 2 fills in the pair and quad entries on every variant, the portable one included, so
    // they are called here without a processor check.
    exact.inverseDctPair(pair);
    InverseDctDouble(each);
    InverseDctDouble(each + 64);
    EXPECT_TRUE(std::equal(pair, pair + 128, each)) << variant;
    // So do fours.
    alignas(32) int16_t four[256], eachOfFour[256];
    for (int16_t& x : four) x = int16_t(int(rng() % 601) - 300);
    std::copy(four, four + 256, eachOfFour);
    exact.inverseDctQuad(four);
    for (int b = 0; b < 4; ++b) InverseDctDouble(eachOfFour + 64 * b);
    EXPECT_TRUE(std::equal(four, four + 256, eachOfFour)) << variant;
    // The processor variant still chooses the inverse quantisers.
    EXPECT_EQ(exact.inverseQuantiseIntra, fixed.inverseQuantiseIntra) << variant;
  }
}

// Feeds one residual block, each value from -256 to 255, through the joined method-2 routines and
// through ForwardDctDouble followed by the double quantisers; the levels must match exactly.
TEST(VideoKernels, TheDoubleTransformIsTheDctFollowedByTheQuantiser) {
  std::mt19937 rng(5);
  alignas(16) int16_t difference[64];
  for (int16_t& d : difference) d = int16_t(int(rng() % 512) - 256);
  uint16_t matrix[64];
  BuildNonIntraMatrix(0, matrix);
  // The same rule, the matrix built from 0 with q 6, serves both the intra and the non-intra
  // check.
  QuantiserRule rule;
  rule.matrix = matrix;
  rule.q = 6;

  alignas(16) int16_t expected[64], levels[64];
  double exact[64];
  ForwardDctDouble(difference, exact);
  QuantiseIntraBlockDouble(exact, expected, rule);
  // The intra path is taken from the packed variant and the non-intra path from the portable one,
  // so both variants' joined routines are exercised.
  VideoKernelsFor(kVariantPacked, 2).transformIntra(difference, levels, rule);
  EXPECT_TRUE(std::equal(levels, levels + 64, expected));
  const bool coded = QuantiseNonIntraBlockDouble(exact, expected, rule);
  // The non-intra quantiser's returned flag must match as well as its levels.
  EXPECT_EQ(VideoKernelsFor(kVariantPortable, 2).transformNonIntra(difference, levels, rule), coded);
  EXPECT_TRUE(std::equal(levels, levels + 64, expected));
}

}  // namespace
}  // namespace tovik
