#pragma once
// The shared body of the nine half-pel SAD kernels: all nine positions around
// an integer position at once, sharing rows, horizontal averages and loads.
// `L` gives the vector operations (one row per vector or two). Included only
// by the files that build the kernels, each for its own instruction set: the
// anonymous namespace gives each its own copy.
#include <cstdint>

namespace tovik {
namespace {

// Rows of the reference at the three column offsets -1, 0, +1 with their
// horizontal half-pel averages and the odd bits those averages rounded up.
template <typename L>
struct Columns {
  typename L::V left, centre, right;  // raw samples at -1, 0, +1
  typename L::V averageLeft, averageRight;
  typename L::V oddLeft, oddRight;
};

template <typename L>
inline Columns<L> LoadColumns(const uint8_t* p, int stride) {
  Columns<L> c;
  c.left = L::Load(p - 1, stride);
  c.centre = L::Load(p, stride);
  c.right = L::Load(p + 1, stride);
  c.averageLeft = L::Average(c.left, c.centre);
  c.averageRight = L::Average(c.centre, c.right);
  c.oddLeft = L::Xor(c.left, c.centre);
  c.oddRight = L::Xor(c.centre, c.right);
  return c;
}

// (a + b + c + d + 2) >> 2 from the two rounded-up averages t1 = avg(a, b) and
// t2 = avg(c, d): avg(t1, t2) is one too high exactly when a + b or c + d was
// odd and t1 + t2 is odd.
template <typename L>
inline void CentreOfFour(const typename L::V& t1, const typename L::V& oddT1, const typename L::V& t2,
                         const typename L::V& oddT2, typename L::V& centre) {
  const typename L::V correction = L::And(L::And(L::Or(oddT1, oddT2), L::Xor(t1, t2)), L::Ones());
  centre = L::Sub8(L::Average(t1, t2), correction);
}

// `ref` is the integer position (p, q); sads[3 * (dy + 1) + (dx + 1)] receives
// the SAD at half-pel position (2p + dx, 2q + dy). Reads rows q - 1 to q + 16
// and columns p - 1 to p + 16.
template <typename L>
inline void NineSads(const uint8_t* cur, const uint8_t* ref, int stride, int sads[9]) {
  using V = typename L::V;
  V sum[9];
#pragma GCC unroll 9
  for (V& s : sum) s = L::Zero();
  // above: the rows one up from the block's; here: the block's; below: one down.
  Columns<L> above = LoadColumns<L>(ref - stride, stride), here = LoadColumns<L>(ref, stride);
  for (int row = 0; row < 16; row += L::kRows) {
    const Columns<L> below = LoadColumns<L>(ref + (row + 1) * stride, stride);
    const V c = L::Load(cur + row * stride, stride);
    V predictions[9];
    CentreOfFour<L>(above.averageLeft, above.oddLeft, here.averageLeft, here.oddLeft, predictions[0]);
    predictions[1] = L::Average(above.centre, here.centre);
    CentreOfFour<L>(above.averageRight, above.oddRight, here.averageRight, here.oddRight, predictions[2]);
    predictions[3] = here.averageLeft;
    predictions[4] = here.centre;
    predictions[5] = here.averageRight;
    CentreOfFour<L>(here.averageLeft, here.oddLeft, below.averageLeft, below.oddLeft, predictions[6]);
    predictions[7] = L::Average(here.centre, below.centre);
    CentreOfFour<L>(here.averageRight, here.oddRight, below.averageRight, below.oddRight, predictions[8]);
#pragma GCC unroll 9
    for (int k = 0; k < 9; ++k) sum[k] = L::Add64(sum[k], L::Sad(c, predictions[k]));
    if constexpr (L::kRows == 1) {
      above = here;
      here = below;
    } else if (row + 2 < 16) {
      // The pair below the block's pair overlaps the next "above" pair.
      above = below;
      here = LoadColumns<L>(ref + (row + 2) * stride, stride);
    }
  }
#pragma GCC unroll 9
  for (int k = 0; k < 9; ++k) sads[k] = L::Total(sum[k]);
}

}  // namespace
}  // namespace tovik
