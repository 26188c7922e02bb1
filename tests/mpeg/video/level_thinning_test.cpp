// The levels' thinning drops a level of 1 only where its code costs more
// bits than the error it removes is worth, and only levels of 1.
#include <gtest/gtest.h>

#include <vector>

#include "mpeg/video/level_thinning.h"
#include "mpeg/video/quantise.h"
#include "mpeg/video/stream_headers.h"

namespace tovik {
namespace {

struct Block {
  int16_t coefficients[64] = {};
  int16_t levels[64] = {};
};

// Coefficient x at scan position s, quantised as the encoder does.
Block Make(const std::vector<std::pair<int, int>>& scanAndCoefficient, const QuantiserRule& rule, bool intra) {
  Block block;
  block.coefficients[0] = intra ? 800 : 0;
  for (auto [s, x] : scanAndCoefficient) block.coefficients[kZigZag[s]] = int16_t(x);
  if (intra) QuantiseIntraBlock(block.coefficients, block.levels, rule);
  else QuantiseNonIntraBlock(block.coefficients, block.levels, rule);
  return block;
}

TEST(LevelThinning, DropsOnlyCostlyLevelsOfOne) {
  uint16_t flat[64];
  std::fill(flat, flat + 64, uint16_t{16});
  QuantiserRule rule;
  rule.matrix = flat;
  rule.q = 8;  // non-intra levels of 1 cover 8 <= |x| < 16 and come back as 12
  rule.bMpeg1 = false;
  struct Case {
    const char* what;
    bool intra;
    std::vector<std::pair<int, int>> coefficients;
    double lambda;
    std::vector<int> keptScans;  // the scan positions still non-zero
    bool anyCoded;  // of an intra block, its AC levels
  };
  const double usual = 0.3 * rule.q * rule.q;
  const std::vector<Case> cases = {
      {"no trade-off keeps every level", false, {{0, 40}, {1, 9}, {30, 9}}, 0, {0, 1, 30}, true},
      {"a lone far level of 1 goes", false, {{0, 40}, {30, 9}}, usual, {0}, true},
      {"a level of 1 near its reconstruction stays", false, {{0, 40}, {1, 12}}, usual, {0, 1}, true},
      {"levels above 1 stay", false, {{0, 40}, {30, 17}}, 1e6, {0, 30}, true},
      {"a block left with nothing is not coded", false, {{20, 9}}, usual, {}, false},
      {"between two kept levels, the cost of the longer run counts", false, {{0, 40}, {5, 9}, {9, 40}}, usual, {0, 9},
       true},
      {"an intra block keeps its DC", true, {{40, 9}}, 1e6, {0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Block block = Make(c.coefficients, rule, c.intra);
    const int16_t dc = block.levels[0];
    EXPECT_EQ(ThinBlockLevels(block.coefficients, block.levels, rule, c.intra, false, c.lambda), c.anyCoded);
    std::vector<int> kept;
    for (int s = 0; s < 64; ++s)
      if (block.levels[kZigZag[s]]) kept.push_back(s);
    EXPECT_EQ(kept, c.keptScans);
    EXPECT_EQ(block.levels[0], dc);
  }
}

}  // namespace
}  // namespace tovik
