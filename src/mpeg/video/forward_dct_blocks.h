#pragma once
// The shared body of the fixed-point forward DCT on wide vectors: one block
// in each 128-bit lane, every step the 128-bit form's step on all lanes at
// once, so the arithmetic is the same, bit for bit. `L` gives the vector
// operations (L::kBlocks lanes). Included only by the files that build the
// wide forms, each for its own instruction set: the anonymous namespace
// gives each its own copy.
#include <cstdint>

#include "mpeg/video/forward_dct.h"

namespace tovik {
namespace {

// Transposes the 8 x 8 block of 16-bit values in each lane.
template <typename L>
inline void TransposeLanes(typename L::V r[8]) {
  using V = typename L::V;
  const V a0 = L::UnpackLow16(r[0], r[1]), a1 = L::UnpackHigh16(r[0], r[1]);
  const V a2 = L::UnpackLow16(r[2], r[3]), a3 = L::UnpackHigh16(r[2], r[3]);
  const V a4 = L::UnpackLow16(r[4], r[5]), a5 = L::UnpackHigh16(r[4], r[5]);
  const V a6 = L::UnpackLow16(r[6], r[7]), a7 = L::UnpackHigh16(r[6], r[7]);
  const V b0 = L::UnpackLow32(a0, a2), b1 = L::UnpackHigh32(a0, a2);
  const V b2 = L::UnpackLow32(a1, a3), b3 = L::UnpackHigh32(a1, a3);
  const V b4 = L::UnpackLow32(a4, a6), b5 = L::UnpackHigh32(a4, a6);
  const V b6 = L::UnpackLow32(a5, a7), b7 = L::UnpackHigh32(a5, a7);
  r[0] = L::UnpackLow64(b0, b4);
  r[1] = L::UnpackHigh64(b0, b4);
  r[2] = L::UnpackLow64(b1, b5);
  r[3] = L::UnpackHigh64(b1, b5);
  r[4] = L::UnpackLow64(b2, b6);
  r[5] = L::UnpackHigh64(b2, b6);
  r[6] = L::UnpackLow64(b3, b7);
  r[7] = L::UnpackHigh64(b3, b7);
}

template <typename L>
inline typename L::V TimesCos4(typename L::V x) { return L::Add16(x, L::MulHigh(x, kForwardDctCos4MinusOne)); }
template <typename L>
inline typename L::V TimesTan3(typename L::V x) { return L::Add16(x, L::MulHigh(x, kForwardDctTan3MinusOne)); }

// Frequency column v of every frequency row (a row of the transposed result):
// the row pass's weighted sums of the column pairs `low` (columns 0, 1) and
// `high` (columns 2, 3) for rows u = 0..3 and u = 4..7.
template <typename L>
inline typename L::V RowPassColumn(const typename L::V low[2], const typename L::V high[2],
                                   const ForwardDctRowWeights& table, int v) {
  using V = typename L::V;
  const V rounding = L::Splat32(1 << (kForwardDctRowShift - 1));
  V half[2];
#pragma GCC unroll 2
  for (int h = 0; h < 2; ++h) {
    const V s0 = L::MultiplyAddPairs(low[h], table.w[v][0][h]);
    const V s1 = L::MultiplyAddPairs(high[h], table.w[v][1][h]);
    half[h] = L::ShiftRight32(L::Add32(L::Add32(s0, s1), rounding), kForwardDctRowShift);
  }
  return L::PackSaturate32(half[0], half[1]);
}

// r: the eight rows of each lane's block of error; out: the first block's
// coefficients, each further lane's 64 values further on.
template <typename L>
inline void ForwardDctOfLanes(typename L::V r[8], const ForwardDctRowWeights& table, int16_t* out) {
  using V = typename L::V;
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) r[i] = L::ShiftLeft16(r[i], 3);

  const V s07 = L::Add16(r[0], r[7]), d07 = L::Sub16(r[0], r[7]);
  const V s16 = L::Add16(r[1], r[6]), d16 = L::Sub16(r[1], r[6]);
  const V s25 = L::Add16(r[2], r[5]), d25 = L::Sub16(r[2], r[5]);
  const V s34 = L::Add16(r[3], r[4]), d34 = L::Sub16(r[3], r[4]);
  const V a = L::Add16(s07, s34), b = L::Add16(s16, s25), c = L::Sub16(s07, s34), d = L::Sub16(s16, s25);
  V y[8];
  y[0] = L::Add16(a, b);
  y[4] = L::Sub16(a, b);
  y[2] = L::Add16(c, L::MulHigh(d, kForwardDctTan2));
  y[6] = L::Sub16(L::MulHigh(c, kForwardDctTan2), d);
  const V sum = TimesCos4<L>(L::Add16(d16, d25)), difference = TimesCos4<L>(L::Sub16(d16, d25));
  const V A = L::Add16(d07, sum), B = L::Sub16(d07, sum), C = L::Add16(d34, difference), D = L::Sub16(d34, difference);
  y[1] = L::Add16(A, L::MulHigh(C, kForwardDctTan1));
  y[7] = L::Sub16(L::MulHigh(A, kForwardDctTan1), C);
  y[3] = L::Sub16(B, TimesTan3<L>(D));
  y[5] = L::Add16(TimesTan3<L>(B), D);

  // Row pass: after the transpose y[n] holds column n of every frequency row.
  TransposeLanes<L>(y);
  const V even0 = L::Add16(y[0], y[7]), even1 = L::Add16(y[1], y[6]);
  const V even2 = L::Add16(y[2], y[5]), even3 = L::Add16(y[3], y[4]);
  const V odd0 = L::Sub16(y[0], y[7]), odd1 = L::Sub16(y[1], y[6]);
  const V odd2 = L::Sub16(y[2], y[5]), odd3 = L::Sub16(y[3], y[4]);
  const V evenLow[2] = {L::UnpackLow16(even0, even1), L::UnpackHigh16(even0, even1)};
  const V evenHigh[2] = {L::UnpackLow16(even2, even3), L::UnpackHigh16(even2, even3)};
  const V oddLow[2] = {L::UnpackLow16(odd0, odd1), L::UnpackHigh16(odd0, odd1)};
  const V oddHigh[2] = {L::UnpackLow16(odd2, odd3), L::UnpackHigh16(odd2, odd3)};
  V x[8];
#pragma GCC unroll 8
  for (int v = 0; v < 8; v += 2) {
    x[v] = RowPassColumn<L>(evenLow, evenHigh, table, v);
    x[v + 1] = RowPassColumn<L>(oddLow, oddHigh, table, v + 1);
  }
  TransposeLanes<L>(x);
  L::StoreRows(x, out);
}

}  // namespace
}  // namespace tovik
