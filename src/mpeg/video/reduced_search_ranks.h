#pragma once
// The vector forms of the quarter-size search choose by one 32-bit key per
// candidate: its sum above, its rank below. The rank orders every
// displacement of the widest window as the choice rule prefers among equal
// sums: nearer to no motion first, then the first visited.
#include <cstdint>

#include "mpeg/video/reduced_search.h"

namespace tovik {

struct ReducedSearchRanks {
  static constexpr int kSide = 2 * kReducedRange + 1;
  // A row's ranks are read sixteen at a time from up to kReducedRange columns in.
  static constexpr int kColumns = kReducedRange + 16;
  uint32_t rank[kSide][kColumns] = {};  // [dy + kReducedRange][dx + kReducedRange]
  int dx[kSide * kSide] = {}, dy[kSide * kSide] = {};
};

constexpr ReducedSearchRanks MakeReducedSearchRanks() {
  constexpr int R = kReducedRange;
  ReducedSearchRanks t;
  int next = 0;
  for (int distance = 0; distance <= 2 * R * R; ++distance)
    for (int y = -R; y <= R; ++y)
      for (int x = -R; x <= R; ++x) {
        if (x * x + y * y != distance) continue;
        t.rank[y + R][x + R] = next;
        t.dx[next] = x;
        t.dy[next] = y;
        ++next;
      }
  return t;
}

inline constexpr ReducedSearchRanks kReducedSearchRanks = MakeReducedSearchRanks();

}  // namespace tovik
