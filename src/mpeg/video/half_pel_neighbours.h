#pragma once
// The shared body of the nine half-pel SAD kernels: all nine positions around
// an integer position at once, sharing rows, horizontal averages and loads.
// `L` gives the vector operations: L::kRows rows per vector, 16 / kRows rows
// apart (rows r, r + 8 in a 256-bit vector), so that the vector below a
// vector of rows is the next one and each vertical half-pel row is made once:
// the one between rows r and r + 1 serves the offset dy = +1 of row r and
// dy = -1 of row r + 1. Included only by the files that build the kernels,
// each for its own instruction set: the anonymous namespace gives each its
// own copy.
#include <cstdint>

namespace tovik {
namespace {

// Rows of the reference at column offset 0 with their horizontal half-pel
// averages towards -1 and +1 and the odd bits those averages rounded up.
template <typename L>
struct Columns {
  typename L::V centre;
  typename L::V averageLeft, averageRight;
  typename L::V oddLeft, oddRight;
};

template <typename L>
inline Columns<L> LoadColumns(const uint8_t* p, int stride) {
  const typename L::V left = L::Load(p - 1, stride), right = L::Load(p + 1, stride);
  Columns<L> c;
  c.centre = L::Load(p, stride);
  c.averageLeft = L::Average(left, c.centre);
  c.averageRight = L::Average(c.centre, right);
  c.oddLeft = L::Xor(left, c.centre);
  c.oddRight = L::Xor(c.centre, right);
  return c;
}

// (a + b + c + d + 2) >> 2 from the two rounded-up averages t1 = avg(a, b) and
// t2 = avg(c, d): avg(t1, t2) is one too high exactly when a + b or c + d was
// odd and t1 + t2 is odd.
template <typename L>
inline typename L::V CentreOfFour(const typename L::V& t1, const typename L::V& oddT1, const typename L::V& t2,
                                  const typename L::V& oddT2) {
  const typename L::V correction = L::And(L::And(L::Or(oddT1, oddT2), L::Xor(t1, t2)), L::Ones());
  return L::Sub8(L::Average(t1, t2), correction);
}

// The half-pel rows between the rows of `upper` and those one below them, at
// column offsets -1/2, 0 and +1/2.
template <typename L>
struct Between {
  typename L::V left, centre, right;
};

template <typename L>
inline Between<L> RowsBetween(const Columns<L>& upper, const Columns<L>& lower) {
  return {CentreOfFour<L>(upper.averageLeft, upper.oddLeft, lower.averageLeft, lower.oddLeft),
          L::Average(upper.centre, lower.centre),
          CentreOfFour<L>(upper.averageRight, upper.oddRight, lower.averageRight, lower.oddRight)};
}

// `ref` is the integer position (p, q); sads[3 * (dy + 1) + (dx + 1)] receives
// the SAD at half-pel position (2p + dx, 2q + dy). Reads rows q - 1 to q + 16
// and columns p - 1 to p + 16.
template <typename L>
inline void NineSads(const uint8_t* cur, const uint8_t* ref, int stride, int sads[9]) {
  using V = typename L::V;
  constexpr int kSteps = 16 / L::kRows;
  V sum[9];
#pragma GCC unroll 9
  for (V& s : sum) s = L::Zero();
  Columns<L> here = LoadColumns<L>(ref, stride);
  Between<L> above = RowsBetween<L>(LoadColumns<L>(ref - stride, stride), here);
  for (int row = 0; row < kSteps; ++row) {
    const Columns<L> below = LoadColumns<L>(ref + (row + 1) * stride, stride);
    const Between<L> between = RowsBetween<L>(here, below);
    const V c = L::Load(cur + row * stride, stride);
    const V predictions[9] = {above.left,   above.centre,   above.right,   here.averageLeft, here.centre,
                              here.averageRight, between.left, between.centre, between.right};
#pragma GCC unroll 9
    for (int k = 0; k < 9; ++k) sum[k] = L::Add64(sum[k], L::Sad(c, predictions[k]));
    here = below;
    above = between;
  }
#pragma GCC unroll 9
  for (int k = 0; k < 9; ++k) sads[k] = L::Total(sum[k]);
}

}  // namespace
}  // namespace tovik
