#pragma once
// What the forms of the quarter-size search share: the window, blocks packed
// in 16 bytes, and the keys the vector forms choose by, one 32-bit key per
// candidate: its sum above, its rank below. The rank orders every
// displacement of the widest window as the choice rule prefers among equal
// sums: nearer to no motion first, then the first visited.
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "mpeg/video/reduced_search.h"

namespace tovik {

// The displacements within `range` that keep the block at (bx, by) inside `ref`.
struct ReducedWindow {
  int left, right, top, bottom;
};

inline ReducedWindow ReducedWindowOf(const ReducedPicture& ref, int bx, int by, int range) {
  return {std::max(-range, -bx), std::min(range, ref.width - 4 - bx), std::max(-range, -by),
          std::min(range, ref.height - 4 - by)};
}

// The four pels from p as one 32-bit lane.
inline int FourPels(const uint8_t* p) {
  int v;
  std::memcpy(&v, p, 4);
  return v;
}

// The rows of the 4 x 4 block at (x, y) packed in 16 bytes.
inline __m128i PackedReducedBlock(const ReducedPicture& p, int x, int y) {
  const uint8_t* pels = &p.pels[size_t(y) * p.width + x];
  return _mm_setr_epi32(FourPels(pels), FourPels(pels + p.width), FourPels(pels + 2 * p.width),
                        FourPels(pels + 3 * p.width));
}

inline int PackedReducedSad(__m128i a, __m128i b) {
  const __m128i sums = _mm_sad_epu8(a, b);
  return _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
}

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

// The displacement the smallest key stands for.
inline ReducedMatch MatchOfKey(uint32_t key) {
  const int rank = int(key & 0xFFFF);
  return {kReducedSearchRanks.dx[rank], kReducedSearchRanks.dy[rank]};
}

}  // namespace tovik
