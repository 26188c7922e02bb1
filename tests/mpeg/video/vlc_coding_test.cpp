// The variable-length codes and the macroblock-level syntax pieces at bit level.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bit_strings.h"
#include "mpeg/video/block_sad.h"
#include "mpeg/video/coefficient_codes.h"
#include "mpeg/video/macroblock_coding.h"
#include "mpeg/video/stream_headers.h"
#include "mpeg/video/vlc_tables.h"
#include "mpeg/video/zig_zag_order.h"
#include "platform/messages/engine_report.h"
#include "platform/messages/scripted_backend.h"

using videotest::WrittenBits;

namespace {

// A set of codes is decodable when no code is a prefix of another.
TEST(VlcTables, EveryTableIsPrefixFree) {
  const tovik::VlcTableSource* tables;
  const int count = tovik::VlcSourceTables(&tables);
  ASSERT_EQ(count, 9);
  for (int t = 0; t < count; ++t) {
    std::set<std::string> codes;
    for (int i = 0; i < tables[t].count; ++i) {
      codes.insert(tables[t].entries[i].bits);
    }
    ASSERT_EQ(codes.size(), static_cast<size_t>(tables[t].count)) << tables[t].name << ": a code repeats";
    for (const std::string& a : codes) {
      for (const std::string& b : codes) {
        if (a != b) {
          EXPECT_NE(b.rfind(a, 0), 0u) << tables[t].name << ": " << a << " prefixes " << b;
        }
      }
    }
  }
}

TEST(VlcTables, CoverTheTableRanges) {
  const tovik::VlcTables& vlc = tovik::Vlc();
  for (int i = 1; i <= 33; ++i) EXPECT_GT(vlc.addressIncrement[i].length, 0) << i;
  for (int cbp = 1; cbp < 64; ++cbp) EXPECT_GT(vlc.codedBlockPattern[cbp].length, 0) << cbp;
  for (int m = 0; m <= 16; ++m) EXPECT_GT(vlc.motionCode[m].length, 0) << m;
  // B.14 holds every run/level pair with run <= 1 and level <= 40 apart from
  // run 1 beyond 18, and every pair with level <= 5 up to run 31 where listed.
  for (int level = 1; level <= 40; ++level) EXPECT_GT(vlc.coefficient[0][level].length, 0) << level;
  for (int level = 1; level <= 18; ++level) EXPECT_GT(vlc.coefficient[1][level].length, 0) << level;
  for (int run = 0; run <= 31; ++run) EXPECT_GT(vlc.coefficient[run][1].length, 0) << run;
}

TEST(MacroblockSyntax, AddressIncrementsAndEscape) {
  struct Case {
    int increment;
    const char* bits;
  } cases[] = {
      {1, "1"},
      {2, "011"},
      {33, "00000011000"},
      {34, "00000001000" "1"},
      {35, "00000001000" "011"},
      {67, "00000001000" "00000001000" "1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WrittenBits([&](BitWriter& w) { tovik::WriteAddressIncrement(w, c.increment); }), c.bits)
        << c.increment;
}

TEST(MacroblockSyntax, MotionVectorDifferences) {
  struct Case {
    int difference;
    int fCode;
    const char* bits;
  } cases[] = {
      {0, 1, "1"},
      {1, 1, "010"},
      {-1, 1, "011"},
      {16, 1, "0000001100" "1"},       // wraps to -16
      {-16, 1, "0000001100" "1"},
      {15, 1, "0000001101" "0"},
      {3, 2, "001" "0" "0"},           // t = 4: code 2, residual 0
      {-3, 2, "001" "1" "0"},
      {4, 2, "001" "0" "1"},           // t = 5: code 2, residual 1
      {31, 2, "0000001100" "0" "0"},   // t = 32: code 16, residual 0
      {-32, 2, "0000001100" "1" "1"},  // t = 33
      {0, 4, "1"},
      {9, 4, "001" "0" "000"},         // f = 8: t = 16, code 2, residual 0
  };
  for (const Case& c : cases)
    EXPECT_EQ(WrittenBits([&](BitWriter& w) { tovik::WriteMotionDifference(w, c.difference, c.fCode); }), c.bits)
        << c.difference << " f_code " << c.fCode;
}

int16_t gBlock[64];

std::string BlockBits(bool intra, bool mpeg1, int component, int dcPredictor = 0) {
  return WrittenBits([&](BitWriter& w) {
    int predictor = dcPredictor;
    EXPECT_TRUE(tovik::WriteBlock(w, gBlock, intra, mpeg1, component, &predictor));
  });
}

void ClearBlock() {
  for (int16_t& c : gBlock) c = 0;
}

TEST(MacroblockSyntax, NonIntraBlocksUseTheShortFirstCode) {
  ClearBlock();
  gBlock[0] = 1;
  EXPECT_EQ(BlockBits(false, false, 0), "1" "0" "10");
  gBlock[0] = -1;
  EXPECT_EQ(BlockBits(false, false, 0), "1" "1" "10");
  // Later run 0 / level 1 pairs take "11"; zig-zag position 1 is raster 1,
  // position 2 is raster 8.
  gBlock[0] = 1;
  gBlock[8] = 2;
  EXPECT_EQ(BlockBits(false, false, 0), "10" "000110" "0" "10");  // (0,1) then run 1 level 2
  ClearBlock();
  gBlock[1] = -1;  // zig-zag 1: run 1, level -1
  EXPECT_EQ(BlockBits(false, false, 0), "011" "1" "10");
}

TEST(MacroblockSyntax, IntraDcDifferences) {
  ClearBlock();
  struct Case {
    int dc, predictor, component;
    const char* bits;
  } cases[] = {
      {0, 0, 0, "100" "10"},            // luma size 0
      {0, 0, 1, "00" "10"},             // chroma size 0
      {5, 0, 0, "101" "101" "10"},      // size 3, 5
      {-5, 0, 0, "101" "010" "10"},     // size 3, -5 + 7 = 2
      {100, 103, 2, "10" "00" "10"},    // chroma, difference -3: size 2, 0
      {-255, 0, 0, "1111110" "00000000" "10"},
  };
  for (const Case& c : cases) {
    gBlock[0] = static_cast<int16_t>(c.dc);
    EXPECT_EQ(BlockBits(true, true, c.component, c.predictor), c.bits) << c.dc;
  }
}

TEST(MacroblockSyntax, EscapesForMpeg1AndMpeg2) {
  struct Case {
    int level;
    bool mpeg1;
    const char* bits;
  } cases[] = {
      {200, true, "000001" "000000" "00000000" "11001000"},
      {-200, true, "000001" "000000" "10000000" "00111000"},
      {-128, true, "000001" "000000" "10000000" "10000000"},
      {127, true, "000001" "000000" "01111111"},
      {-41, true, "000001" "000000" "11010111"},
      {200, false, "000001" "000000" "000011001000"},
      {-200, false, "000001" "000000" "111100111000"},
      {2047, false, "000001" "000000" "011111111111"},
  };
  for (const Case& c : cases) {
    ClearBlock();
    gBlock[0] = static_cast<int16_t>(c.level);
    EXPECT_EQ(BlockBits(false, c.mpeg1, 0), std::string(c.bits) + "10") << c.level << " mpeg1 " << c.mpeg1;
  }
  // A run of 32 has no code at any level.
  ClearBlock();
  gBlock[tovik::kZigZag[32]] = 1;
  EXPECT_EQ(BlockBits(false, false, 0), "000001" "100000" "000000000001" "10");
}

// The coefficients of one block in zig-zag order, coefficient by coefficient
// from the code table and the escape rules: what the mask walk must match.
std::string PlainCoefficientBits(const int16_t* block, bool intra, bool mpeg1) {
  const tovik::VlcTables& vlc = tovik::Vlc();
  std::string out;
  auto put = [&](uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) out += (value >> i) & 1 ? '1' : '0';
  };
  int run = 0;
  bool first = !intra;
  for (int i = intra ? 1 : 0; i < 64; ++i) {
    const int level = block[tovik::kZigZag[i]];
    if (level == 0) {
      ++run;
      continue;
    }
    const int magnitude = std::abs(level);
    const bool tabled = run < 32 && magnitude <= 40 && vlc.coefficient[run][magnitude].length > 0;
    if (first && run == 0 && magnitude == 1) {
      put(1, 1);
      put(level < 0, 1);
    } else if (tabled) {
      put(vlc.coefficient[run][magnitude].code, vlc.coefficient[run][magnitude].length);
      put(level < 0, 1);
    } else {
      put(1, 6);
      put(run, 6);
      if (!mpeg1) {
        put(level & 0xFFF, 12);
      } else {
        if (level > 127) put(0x00, 8);
        if (level < -127) put(0x80, 8);
        put(level & 0xFF, 8);
      }
    }
    first = false;
    run = 0;
  }
  put(2, 2);  // end of block
  return out;
}

// Random blocks of every density, with levels from each class of code: the
// short first code, tabled pairs, 8-bit escapes, MPEG-1's 16-bit escapes up
// to 255, MPEG-2's up to 2047; runs past 31; and the longest blocks there are.
TEST(MacroblockSyntax, MaskWalkCodesEveryBlockAsThePlainOrderDoes) {
  std::mt19937 rng(2026);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const double densities[] = {0.02, 0.1, 0.3, 0.7, 1.0};
  for (int trial = 0; trial < 4000; ++trial) {
    const bool mpeg1 = trial & 1;
    const bool intra = trial & 2;
    const int limit = mpeg1 ? 255 : 2047;
    const double density = densities[(trial / 4) % 5];
    for (int16_t& c : gBlock) {
      c = 0;
      if (std::uniform_real_distribution<double>(0, 1)(rng) >= density) continue;
      const int kind = uniform(0, 5);
      const int magnitude = kind == 0 ? 1 : kind == 1 ? uniform(2, 5) : kind == 2 ? uniform(6, 40)
                            : kind == 3 ? uniform(41, 127) : kind == 4 ? uniform(128, limit) : limit;
      c = static_cast<int16_t>(uniform(0, 1) ? -magnitude : magnitude);
    }
    if (trial % 97 == 0) {  // the longest: every level escaped at the limit
      for (int16_t& c : gBlock) c = static_cast<int16_t>(trial % 2 ? -limit : limit);
    }
    // An intra DC equal to its predictor costs only the size-0 code.
    const std::string dc = intra ? "100" : "";
    EXPECT_EQ(BlockBits(intra, mpeg1, 0, gBlock[0]), dc + PlainCoefficientBits(gBlock, intra, mpeg1))
        << "trial " << trial << (intra ? " intra" : " non-intra") << (mpeg1 ? " MPEG-1" : " MPEG-2");
  }
}

// Every form of both scans gives its scan's mask and levels, on blocks of
// every density with the edge values of the level range.
TEST(ZigZagOrder, EveryFormFollowsTheScan) {
  struct Form {
    const char* name;
    tovik::ZigZagOrderFunction order;
    const int* scan;
  };
  std::vector<Form> forms = {{"zig-zag", tovik::ZigZagOrder, tovik::kZigZag},
                             {"alternate", tovik::AlternateScanOrder, tovik::kAlternateScan}};
  if (tovik::HaveVeryWideVectors()) {
    forms.push_back({"512-bit zig-zag", tovik::ZigZagOrderVeryWide, tovik::kZigZag});
    forms.push_back({"512-bit alternate", tovik::AlternateScanOrderVeryWide, tovik::kAlternateScan});
  }
  const int16_t edges[] = {1, -1, 2, -2, 40, -41, 127, -128, 255, -255, 2047, -2047, 32767, -32768};
  std::mt19937 rng(64);
  for (int trial = 0; trial < 2000; ++trial) {
    int16_t block[64] = {};
    const int density = trial % 66;  // 0 (empty) .. 65 (full)
    for (int16_t& level : block)
      if (int(rng() % 65) < density) level = edges[rng() % std::size(edges)];
    for (const auto& [name, form, scan] : forms) {
      alignas(64) int16_t ordered[64] = {};
      const uint64_t mask = form(block, ordered);
      for (int i = 0; i < 64; ++i) {
        const int16_t level = block[scan[i]];
        ASSERT_EQ((mask >> i) & 1, level != 0 ? 1u : 0u) << name << " trial " << trial << " position " << i;
        if (level) {
          ASSERT_EQ(ordered[i], level) << name << " trial " << trial << " position " << i;
        }
      }
    }
  }
}

// A macroblock's block data coded ahead in one string is what the slices
// would write block by block, DC predictors included; a DC that cannot be
// coded leaves it to the slices.
TEST(MacroblockSyntax, BlockDataCodedAheadMatchesTheBlocksWrittenOneByOne) {
  std::mt19937 rng(17);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int trial = 0; trial < 500; ++trial) {
    const bool mpeg1 = trial & 1;
    const bool intra = trial & 2;
    const bool alternateScan = !mpeg1 && (trial & 4);
    const int pattern = intra ? 0x3F : uniform(0, 63);
    int16_t blocks[6 * 64] = {};
    for (int16_t& level : blocks)
      if (uniform(0, 5) == 0) level = static_cast<int16_t>(uniform(-(mpeg1 ? 255 : 2047), mpeg1 ? 255 : 2047));
    if (intra) {
      for (int b = 0; b < 6; ++b) blocks[b * 64] = static_cast<int16_t>(uniform(-100, 100));
    }
    int ahead[3] = {uniform(-100, 100), uniform(-100, 100), uniform(-100, 100)};
    int written[3] = {ahead[0], ahead[1], ahead[2]};
    uint64_t words[tovik::kMaxMacroblockCodeWords] = {};
    const int bits = tovik::CodeMacroblockBlocks(blocks, intra, pattern, mpeg1, ahead, words, alternateScan);
    const std::string expected = WrittenBits([&](BitWriter& w) {
      for (int b = 0; b < 6; ++b) {
        if (!(pattern & (32 >> b))) continue;
        const int component = b < 4 ? 0 : b - 3;
        EXPECT_TRUE(
            tovik::WriteBlock(w, blocks + b * 64, intra, mpeg1, component, &written[component], alternateScan));
      }
    });
    ASSERT_EQ(bits, static_cast<int>(expected.size())) << "trial " << trial;
    std::string packed;
    for (int i = 0; i < bits; ++i) packed += (words[i / 64] >> (63 - i % 64)) & 1 ? '1' : '0';
    EXPECT_EQ(packed, expected) << "trial " << trial;
    EXPECT_TRUE(ahead[0] == written[0] && ahead[1] == written[1] && ahead[2] == written[2]) << "trial " << trial;
  }
  int16_t blocks[6 * 64] = {};
  blocks[4 * 64] = 200;  // Cb: a difference of 300 from -100
  int predictors[3] = {0, -100, 0};
  uint64_t words[tovik::kMaxMacroblockCodeWords];
  EXPECT_EQ(tovik::CodeMacroblockBlocks(blocks, true, 0x3F, true, predictors, words), -1);
}

TEST(MacroblockSyntax, OutOfRangeValuesFailWithTheirMessages) {
  ScriptedMessageBackend messages;
  MPEGEncClearReport();
  ClearBlock();
  gBlock[0] = 256;
  BitWriter w;
  w.open();
  int predictor = 0;
  EXPECT_FALSE(tovik::WriteBlock(w, gBlock, true, true, 0, &predictor));
  EXPECT_EQ(MPEGEncLastError(), "DC value out of range (256)\n");
  ClearBlock();
  gBlock[1] = -300;
  EXPECT_FALSE(tovik::WriteBlock(w, gBlock, false, true, 0, &predictor));
  EXPECT_EQ(MPEGEncLastError(), "AC value out of range (run=1, signed_level=-300)\n");
  gBlock[1] = 300;
  EXPECT_TRUE(tovik::WriteBlock(w, gBlock, false, false, 0, &predictor));
}

}  // namespace
