// Quantisation and inverse quantisation: the worked examples, the matrices,
// the level limits, MPEG-1 odd-ification and MPEG-2 mismatch control, and
// packed and wider forms = portable over every coefficient, weight and quantiser.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "mpeg/video/block_sad.h"
#include "mpeg/video/quantise.h"
#include "mpeg/video/video_kernels.h"

namespace tovik {
namespace {

// Sets the four fields the tests vary; reciprocals is assigned separately where a test needs it.
QuantiserRule Rule(const uint16_t* matrix, int q, bool mpeg1, int dcPrecision = 0) {
  QuantiserRule rule;
  rule.matrix = matrix;
  rule.q = q;
  rule.bMpeg1 = mpeg1;
  rule.nIntraDcPrecision = dcPrecision;
  return rule;
}

// Argument 0 builds a non-flat matrix rising from 16 to 33 and 1 a flat one of 16s; only 1 reports
// that no matrix is transmitted.
TEST(QuantiserMatrices, OwnNonIntraMatrixOrFlat) {
  uint16_t own[64], flat[64];
  BuildNonIntraMatrix(0, own);
  BuildNonIntraMatrix(1, flat);
  const uint16_t row0[8] = {16, 17, 18, 19, 20, 21, 22, 23};
  const uint16_t row7[8] = {23, 24, 25, 27, 28, 30, 31, 33};
  EXPECT_TRUE(std::equal(row0, row0 + 8, own));
  EXPECT_TRUE(std::equal(row7, row7 + 8, own + 56));
  EXPECT_EQ(own[63], 33);
  EXPECT_TRUE(std::all_of(flat, flat + 64, [](uint16_t w) { return w == 16; }));
  EXPECT_TRUE(NonIntraMatrixTransmitted(0));
  EXPECT_TRUE(NonIntraMatrixTransmitted(2));
  EXPECT_FALSE(NonIntraMatrixTransmitted(1));
  EXPECT_EQ(kDefaultIntraMatrix[0], 8);
  EXPECT_EQ(kDefaultIntraMatrix[63], 83);
}

// One coefficient at a position, everything else zero.
struct QuantiseCase {
  const char* name;
  bool intra, mpeg1;
  int position, coefficient, weight, q, dcPrecision;
  int expectedLevel;
};

TEST(Quantise, WorkedExamples) {
  // Intra DC divides by 8 >> precision with halves rounded away from zero: 4/8 gives 1, -4/8 gives
  // -1, 3/8 gives 0, and -1020/4 at precision 1 gives -255; MPEG-1 levels clip to plus or minus
  // 255, MPEG-2 non-intra to 2047, while MPEG-2 intra 1020 is unclipped.
  const QuantiseCase cases[] = {
      {"intra zero stays zero q=2", true, true, 5, 0, 16, 2, 0, 0},
      {"intra zero stays zero q=62", true, false, 5, 0, 16, 62, 0, 0},
      {"intra DC -4 at 8 bits", true, true, 0, -4, 8, 8, 0, -1},
      {"intra DC 4 at 8 bits", true, true, 0, 4, 8, 8, 0, 1},
      {"intra DC 3 at 8 bits", true, true, 0, 3, 8, 8, 0, 0},
      {"intra DC -1020 at 9 bits", true, false, 0, -1020, 8, 8, 1, -255},
      {"intra AC", true, true, 1, 100, 16, 8, 0, 12},  // (3200+8)/16=200, (200+6)/16=12
      {"non-intra 100 w16 q8", false, true, 1, 100, 16, 8, 0, 12},
      {"non-intra -100 w16 q8", false, true, 1, -100, 16, 8, 0, -12},
      {"MPEG-1 intra clips to 255", true, true, 1, 2040, 16, 2, 0, 255},
      {"MPEG-2 intra large", true, false, 1, 2040, 16, 2, 0, 1020},
      {"MPEG-1 non-intra clips to -255", false, true, 1, -2040, 16, 2, 0, -255},
      {"MPEG-2 non-intra clips to 2047", false, false, 1, 32000, 16, 2, 0, 2047},
  };
  for (const QuantiseCase& c : cases) {
    uint16_t matrix[64];
    std::fill(matrix, matrix + 64, uint16_t(c.weight));
    int16_t in[64] = {}, portable[64], packed[64];
    in[c.position] = int16_t(c.coefficient);
    const QuantiserRule rule = Rule(matrix, c.q, c.mpeg1, c.dcPrecision);
    if (c.intra) {
      QuantiseIntraBlock(in, portable, rule);
      QuantiseIntraBlockPacked(in, packed, rule);
    } else {
      // The non-intra quantisers return whether any level is non-zero, which here is whether the
      // single expected level is.
      EXPECT_EQ(QuantiseNonIntraBlock(in, portable, rule), c.expectedLevel != 0) << c.name;
      EXPECT_EQ(QuantiseNonIntraBlockPacked(in, packed, rule), c.expectedLevel != 0) << c.name;
    }
    EXPECT_EQ(portable[c.position], c.expectedLevel) << c.name;
    // The packed form must match the portable one on all 64 outputs, not just the tested position.
    EXPECT_TRUE(std::equal(portable, portable + 64, packed)) << c.name;
  }
}

TEST(Quantise, DoublePrecisionRoundsIntraAndTruncatesNonIntra) {
  uint16_t matrix[64];
  std::fill(matrix, matrix + 64, uint16_t(16));
  double in[64] = {};
  in[0] = -1019.9;  // DC at 9 bits: |c|/4 + 0.49999 = 255.47 -> -255
  in[1] = 11.5;     // intra: 16*11.5/128 = 1.4375 -> 1; non-intra -> 1
  in[2] = -12.1;    // intra: 1.5125 -> -2; non-intra: -1
  int16_t intra[64], nonIntra[64];
  QuantiseIntraBlockDouble(in, intra, Rule(matrix, 8, false, 1));
  EXPECT_EQ(intra[0], -255);
  EXPECT_EQ(intra[1], 1);
  EXPECT_EQ(intra[2], -2);
  // Non-intra truncates toward zero where intra rounds: -1.5125 becomes -1 here but -2 above.
  EXPECT_TRUE(QuantiseNonIntraBlockDouble(in, nonIntra, Rule(matrix, 8, false)));
  EXPECT_EQ(nonIntra[1], 1);
  EXPECT_EQ(nonIntra[2], -1);
  double zero[64] = {};
  // An all-zero block yields no non-zero level, so the result is false.
  EXPECT_FALSE(QuantiseNonIntraBlockDouble(zero, nonIntra, Rule(matrix, 8, false)));
}

TEST(InverseQuantise, OddificationAndMismatchControl) {
  uint16_t flat[64];
  std::fill(flat, flat + 64, uint16_t(16));
  struct Case {
    const char* name;
    bool intra, mpeg1;
    int level, q;
    int expected;  // value at position 1
  };
  // MPEG-1 makes even results odd toward zero: intra 2 x 16 x 8 / 16 = 16 becomes 15, non-intra (2
  // x 1 + 1) x 16 x 8 / 32 = 12 becomes 11, and 3 at q 2 stays; MPEG-2 leaves 16 and -12 as they
  // are, and outputs clip to 2047 and -2048.
  const Case cases[] = {
      {"MPEG-1 intra 2 w16 q8 -> 16 made odd", true, true, 2, 8, 15},
      {"MPEG-1 intra -2 -> -15", true, true, -2, 8, -15},
      {"MPEG-2 intra 2 -> 16", true, false, 2, 8, 16},
      {"MPEG-1 non-intra 1 q8: 3*16*8/32=12 -> 11", false, true, 1, 8, 11},
      {"MPEG-1 non-intra 1 q2: 3 stays", false, true, 1, 2, 3},
      {"MPEG-2 non-intra -1 q8 -> -12", false, false, -1, 8, -12},
      {"MPEG-1 clips to 2047", true, true, 255, 62, 2047},
      {"MPEG-2 clips to -2048", false, false, -2047, 62, -2048},
  };
  for (const Case& c : cases) {
    int16_t levels[64] = {};
    levels[1] = int16_t(c.level);
    int16_t portable[64], packed[64];
    const QuantiserRule rule = Rule(flat, c.q, c.mpeg1);
    if (c.intra) {
      InverseQuantiseIntraBlock(levels, portable, rule);
      InverseQuantiseIntraBlockPacked(levels, packed, rule);
    } else {
      InverseQuantiseNonIntraBlock(levels, portable, rule);
      InverseQuantiseNonIntraBlockPacked(levels, packed, rule);
    }
    EXPECT_EQ(portable[1], c.expected) << c.name;
    // Packed must match on every coefficient, so the MPEG-2 toggle on the last coefficient is
    // compared too.
    EXPECT_TRUE(std::equal(portable, portable + 64, packed)) << c.name;
    int sum = 0;
    for (int16_t v : portable) sum += v;
    // MPEG-2 leaves an odd sum (the last coefficient takes the toggle).
    if (!c.mpeg1) {
      EXPECT_EQ(sum & 1, 1) << c.name;
    }
  }
}

// The intra DC ignores matrix and quantiser: level -100 gives -800, -400, -200 and -100 for
// precisions 0 to 3.
TEST(InverseQuantise, IntraDcScalesByPrecision) {
  int16_t levels[64] = {}, out[64];
  levels[0] = -100;
  for (int precision = 0; precision < 4; ++precision) {
    InverseQuantiseIntraBlock(levels, out, Rule(kDefaultIntraMatrix, 8, true, precision));
    EXPECT_EQ(out[0], -100 * (8 >> precision));
  }
}

// Every magnitude a block can carry, at every quantiser, with the weights of
// both matrices and the intra one: the packed quantisers must give exactly
// the portable results.
TEST(Quantise, PackedAndWiderEqualPortableEverywhere) {
  uint16_t own[64], flat[64];
  BuildNonIntraMatrix(0, own);
  BuildNonIntraMatrix(1, flat);
  float intraReciprocals[64], nonIntraReciprocals[64];
  // Intra reciprocals are built with scale 1, non-intra ones below with 2 x q, and each run
  // compares the reciprocal path with the plain one.
  BuildQuantiserReciprocals(kDefaultIntraMatrix, 1, intraReciprocals);
  // The wider forms this processor has.
  std::vector<std::pair<const char*, QuantiseIntraFunction>> wideIntra;
  std::vector<std::pair<const char*, QuantiseNonIntraFunction>> wideNonIntra;
  // Wide forms join only when the processor reports the vector width, so on other machines the
  // test covers portable and packed alone.
  if (HaveWideVectors()) {
    wideIntra.emplace_back("wide", QuantiseIntraBlockWide);
    wideNonIntra.emplace_back("wide", QuantiseNonIntraBlockWide);
  }
  if (HaveVeryWideVectors()) {
    wideIntra.emplace_back("512-bit", QuantiseIntraBlockVeryWide);
    wideNonIntra.emplace_back("512-bit", QuantiseNonIntraBlockVeryWide);
  }
  for (bool mpeg1 : {true, false}) {
    for (int q = 2; q <= 62; q += 2) {
      // Each block holds 64 consecutive values from start; beyond magnitude 4096 only starts at
      // multiples of 1024 are kept, so every value up to 4096 is tried.
      for (int start = -32768; start < 32768; start += 64) {
        // Every magnitude up to 4096, sparser beyond.
        if (std::abs(start) > 4096 && (start / 64) % 16 != 0) continue;
        int16_t in[64];
        for (int i = 0; i < 64; ++i) in[i] = int16_t(start + i);
        int16_t a[64], b[64], c[64];
        // Intra DC precision is 0 for MPEG-1 and 1 for MPEG-2, matching the 8- and 9-bit cases
        // above.
        QuantiserRule intra = Rule(kDefaultIntraMatrix, q, mpeg1, mpeg1 ? 0 : 1);
        QuantiseIntraBlock(in, a, intra);
        QuantiseIntraBlockPacked(in, b, intra);
        // The same rule is reused with reciprocals set, so b and c differ only by the reciprocal
        // path.
        intra.reciprocals = intraReciprocals;
        QuantiseIntraBlockPacked(in, c, intra);
        ASSERT_TRUE(std::equal(a, a + 64, b)) << "intra q=" << q << " start=" << start;
        ASSERT_TRUE(std::equal(a, a + 64, c)) << "intra reciprocals q=" << q << " start=" << start;
        for (const auto& [name, form] : wideIntra) {
          intra.reciprocals = intraReciprocals;
          form(in, c, intra);
          ASSERT_TRUE(std::equal(a, a + 64, c)) << name << " intra reciprocals q=" << q << " start=" << start;
          intra.reciprocals = nullptr;
          form(in, c, intra);
          ASSERT_TRUE(std::equal(a, a + 64, c)) << name << " intra q=" << q << " start=" << start;
        }
        for (const uint16_t* m : {own, flat}) {
          QuantiserRule nonIntra = Rule(m, q, mpeg1);
          // Reciprocals are rebuilt for each matrix and quantiser before the reciprocal runs.
          BuildQuantiserReciprocals(m, 2 * q, nonIntraReciprocals);
          const bool anyA = QuantiseNonIntraBlock(in, a, nonIntra);
          const bool anyB = QuantiseNonIntraBlockPacked(in, b, nonIntra);
          nonIntra.reciprocals = nonIntraReciprocals;
          const bool anyC = QuantiseNonIntraBlockPacked(in, c, nonIntra);
          // The non-zero flag must agree across forms as well as the levels.
          ASSERT_EQ(anyA, anyB);
          ASSERT_EQ(anyA, anyC);
          ASSERT_TRUE(std::equal(a, a + 64, b)) << "non-intra q=" << q << " start=" << start;
          ASSERT_TRUE(std::equal(a, a + 64, c)) << "non-intra reciprocals q=" << q << " start=" << start;
          for (const auto& [name, form] : wideNonIntra) {
            nonIntra.reciprocals = nonIntraReciprocals;
            ASSERT_EQ(form(in, c, nonIntra), anyA);
            ASSERT_TRUE(std::equal(a, a + 64, c)) << name << " non-intra reciprocals q=" << q << " start=" << start;
            nonIntra.reciprocals = nullptr;
            ASSERT_EQ(form(in, c, nonIntra), anyA);
            ASSERT_TRUE(std::equal(a, a + 64, c)) << name << " non-intra q=" << q << " start=" << start;
          }
        }
      }
    }
  }
}

// Every form equals the plain one, also when it works in place.
TEST(InverseQuantise, EveryFormEqualsThePlainOneOnRandomBlocks) {
  struct Forms {
    const char* name;
    InverseQuantiseFunction intra, nonIntra;
  };
  std::vector<Forms> forms = {{"packed", InverseQuantiseIntraBlockPacked, InverseQuantiseNonIntraBlockPacked}};
  if (HaveWideVectors()) forms.push_back({"wide", InverseQuantiseIntraBlockWide, InverseQuantiseNonIntraBlockWide});
  if (HaveVeryWideVectors())
    forms.push_back({"512-bit", InverseQuantiseIntraBlockVeryWide, InverseQuantiseNonIntraBlockVeryWide});
  uint16_t own[64];
  BuildNonIntraMatrix(0, own);
  std::mt19937 rng(9);
  for (int b = 0; b < 20000; ++b) {
    const bool mpeg1 = b % 2;
    // q is an even value from 2 to 62.
    const int q = 2 * (1 + int(rng() % 31));
    // Random levels stay within the quantiser's clip range for the standard: plus or minus 255 for
    // MPEG-1, 2047 for MPEG-2.
    const int limit = mpeg1 ? 255 : 2047;
    int16_t levels[64] = {};
    // Every fifth block writes 64 random positions (repeats allowed); the others set up to 7,
    // leaving mostly zero blocks.
    const int count = b % 5 == 0 ? 64 : int(rng() % 8);
    for (int i = 0; i < count; ++i) levels[rng() % 64] = int16_t(int(rng() % (2 * limit + 1)) - limit);
    // DC precision cycles through 0, 1 and 2 with the block number.
    const QuantiserRule intraRule = Rule(kDefaultIntraMatrix, q, mpeg1, b % 3), nonIntraRule = Rule(own, q, mpeg1);
    int16_t intra[64], nonIntra[64];
    InverseQuantiseIntraBlock(levels, intra, intraRule);
    InverseQuantiseNonIntraBlock(levels, nonIntra, nonIntraRule);
    for (const Forms& form : forms) {
      int16_t c[64];
      form.intra(levels, c, intraRule);
      ASSERT_TRUE(std::equal(intra, intra + 64, c)) << form.name << " intra block " << b;
      form.nonIntra(levels, c, nonIntraRule);
      ASSERT_TRUE(std::equal(nonIntra, nonIntra + 64, c)) << form.name << " non-intra block " << b;
      // The in-place run passes the same buffer as input and output, and is checked for the intra
      // form only.
      std::copy(levels, levels + 64, c);
      form.intra(c, c, intraRule);
      ASSERT_TRUE(std::equal(intra, intra + 64, c)) << form.name << " intra block in place " << b;
    }
  }
}

}  // namespace
}  // namespace tovik
