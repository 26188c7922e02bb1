#include "mpeg/video/level_thinning.h"

#include <bit>
#include <cstdlib>

#include "mpeg/video/block_sad.h"
#include "mpeg/video/stream_headers.h"
#include "mpeg/video/vlc_tables.h"
#include "mpeg/video/zig_zag_order.h"

namespace tovik {
namespace {

// Bits of every run/level pair with its sign that the table codes, the
// escape's where it codes none; for MPEG-1 and MPEG-2 (index 1, 0).
struct PairBitsTable {
  uint8_t bits[2][32][VlcTables::kTabledLevel + 1];
  PairBitsTable() {
    for (int mpeg1 = 0; mpeg1 < 2; ++mpeg1)
      for (int run = 0; run < 32; ++run)
        for (int m = 1; m <= VlcTables::kTabledLevel; ++m) {
          const int length = Vlc().coefficient[run][m].length;
          bits[mpeg1][run][m] = uint8_t(length > 0 ? length + 1 : mpeg1 ? 20 : 24);
        }
  }
};

const PairBitsTable& PairBitsOfThisBuild() {
  static const PairBitsTable table;
  return table;
}

int PairBits(const PairBitsTable& table, int run, int level, bool mpeg1) {
  const int magnitude = std::abs(level);
  if (run < 32 && magnitude <= VlcTables::kTabledLevel) return table.bits[mpeg1][run][magnitude];
  if (!mpeg1) return 24;
  return magnitude > 127 ? 28 : 20;
}

// What a level of 1 in raster place i reconstructs to, as the decoder sees it.
float UnitReconstruction(const QuantiserRule& rule, bool intra, int i) {
  const float weight = float(rule.matrix[i] * rule.q);
  return intra ? weight / 16 : 3 * weight / 32;
}

}  // namespace

bool ThinBlockLevels(const int16_t* coefficients, int16_t* levels, const QuantiserRule& rule, bool intra,
                     bool alternateScan, double lambda) {
  const int* scan = alternateScan ? kAlternateScan : kZigZag;
  // Chosen at first use, as the block coder chooses.
  static const bool veryWide = HaveVeryWideVectors();
  alignas(64) int16_t ordered[64];
  uint64_t coded = alternateScan ? (veryWide ? AlternateScanOrderVeryWide : AlternateScanOrder)(levels, ordered)
                                 : (veryWide ? ZigZagOrderVeryWide : ZigZagOrder)(levels, ordered);
  if (intra) coded &= ~uint64_t{1};
  const int firstScan = intra ? 0 : -1;
  const PairBitsTable& table = PairBitsOfThisBuild();
  const bool mpeg1 = rule.bMpeg1;
  const float trade = float(lambda);
  // From the block's end: the scan position and level of the next kept
  // level (-1: none after this one).
  int next = -1, nextLevel = 0;
  uint64_t remaining = coded;
  while (remaining) {
    const int at = 63 - std::countl_zero(remaining);
    remaining &= ~(uint64_t{1} << at);
    const int level = ordered[at];
    if (std::abs(level) != 1) {
      next = at;
      nextLevel = level;
      continue;
    }
    const int before = remaining ? 63 - std::countl_zero(remaining) : firstScan;
    const int run = at - before - 1;
    // A non-intra block's first coefficient 1 has a 2-bit code.
    int saved = !intra && before < 0 && run == 0 ? 2 : PairBits(table, run, level, mpeg1);
    if (next >= 0) {
      const int nextRun = next - at - 1;
      saved += PairBits(table, nextRun, nextLevel, mpeg1) - PairBits(table, run + 1 + nextRun, nextLevel, mpeg1);
    } else if (!intra && before < 0) {
      saved += 2;  // the block's end code goes with its only level
    }
    const int i = scan[at];
    // The error the level removes: x^2 - (|x| - r)^2, x having the level's sign.
    const float x = float(std::abs(coefficients[i]));
    const float r = UnitReconstruction(rule, intra, i);
    if (r * (2 * x - r) < trade * float(saved)) {
      levels[i] = 0;
      coded &= ~(uint64_t{1} << at);
      continue;
    }
    next = at;
    nextLevel = level;
  }
  return coded != 0;
}

}  // namespace tovik
