#include "mpeg/video/level_thinning.h"

#include <cstdlib>

#include "mpeg/video/stream_headers.h"
#include "mpeg/video/vlc_tables.h"

namespace tovik {
namespace {

// Bits of one run/level pair with its sign, or of its escape.
int PairBits(int run, int level, bool mpeg1) {
  const int magnitude = std::abs(level);
  if (run < 32 && magnitude <= VlcTables::kTabledLevel) {
    const int length = Vlc().coefficient[run][magnitude].length;
    if (length > 0) return length + 1;
  }
  if (!mpeg1) return 24;
  return magnitude > 127 ? 28 : 20;
}

// What a level of 1 in raster place i reconstructs to, as the decoder sees it.
double UnitReconstruction(const QuantiserRule& rule, bool intra, int i) {
  const double weight = rule.matrix[i] * rule.q;
  return intra ? weight / 16 : 3 * weight / 32;
}

}  // namespace

bool ThinBlockLevels(const int16_t* coefficients, int16_t* levels, const QuantiserRule& rule, bool intra,
                     bool alternateScan, double lambda) {
  const int* scan = alternateScan ? kAlternateScan : kZigZag;
  int place[64], count = 0;  // scan positions of the coded non-zero levels
  for (int s = intra ? 1 : 0; s < 64; ++s)
    if (levels[scan[s]]) place[count++] = s;
  const int firstScan = intra ? 0 : -1;
  // From the end: `next` is the next kept level's index in place[], or count.
  int next = count;
  for (int k = count - 1; k >= 0; --k) {
    const int i = scan[place[k]];
    const int level = levels[i];
    const int before = k > 0 ? place[k - 1] : firstScan;
    if (std::abs(level) != 1) {
      next = k;
      continue;
    }
    const int run = place[k] - before - 1;
    // A non-intra block's first coefficient 1 has a 2-bit code.
    const bool first = !intra && before < 0 && run == 0;
    double saved = first ? 2 : PairBits(run, level, rule.bMpeg1);
    if (next < count) {
      const int nextLevel = levels[scan[place[next]]];
      const int nextRun = place[next] - place[k] - 1;
      saved += PairBits(nextRun, nextLevel, rule.bMpeg1) - PairBits(run + 1 + nextRun, nextLevel, rule.bMpeg1);
    } else if (!intra && before < 0) {
      saved += 2;  // the block's end code goes with its only level
    }
    const double x = coefficients[i];
    const double r = level > 0 ? UnitReconstruction(rule, intra, i) : -UnitReconstruction(rule, intra, i);
    const double added = x * x - (x - r) * (x - r);
    if (added < lambda * saved) {
      levels[i] = 0;
      continue;
    }
    next = k;
  }
  for (int s = intra ? 1 : 0; s < 64; ++s)
    if (levels[scan[s]]) return true;
  return false;
}

}  // namespace tovik
