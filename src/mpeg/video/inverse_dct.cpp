#include "mpeg/video/inverse_dct.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "mpeg/video/packed_lanes.h"

namespace tovik {

namespace {

using namespace lanes;

// round(2^14 sqrt(2) cos(k pi / 16)); k = 4 is the DC weight 16384.
constexpr int16_t W1 = 22725, W2 = 21407, W3 = 19266, W4 = 16384, W5 = 12873, W6 = 8867, W7 = 4520;

// One 1-D pass over eight vectors: r[k] holds frequency k of eight
// independent lines; on return r[n] holds sample n. Sums keep 32 bits and are
// rounded and shifted right by `shift`, then saturated to 16 bits.
template <typename V>
void InverseDctPass(V r[8], int shift) {
  const V weightDc = Pair16(r[0], W4, W4), weightDcDiff = Pair16(r[0], W4, int16_t(-W4));
  const V weight26 = Pair16(r[0], W2, W6), weight62 = Pair16(r[0], W6, int16_t(-W2));
  const V odd0a = Pair16(r[0], W1, W3), odd0b = Pair16(r[0], W5, W7);
  const V odd1a = Pair16(r[0], W3, int16_t(-W7)), odd1b = Pair16(r[0], int16_t(-W1), int16_t(-W5));
  const V odd2a = Pair16(r[0], W5, int16_t(-W1)), odd2b = Pair16(r[0], W7, W3);
  const V odd3a = Pair16(r[0], W7, int16_t(-W5)), odd3b = Pair16(r[0], W3, int16_t(-W1));
  const V rounding = Splat32(r[0], 1 << (shift - 1));
  V half[2][8];
  for (int h = 0; h < 2; ++h) {
    const V p04 = h == 0 ? UnpackLow16(r[0], r[4]) : UnpackHigh16(r[0], r[4]);
    const V p26 = h == 0 ? UnpackLow16(r[2], r[6]) : UnpackHigh16(r[2], r[6]);
    const V p13 = h == 0 ? UnpackLow16(r[1], r[3]) : UnpackHigh16(r[1], r[3]);
    const V p57 = h == 0 ? UnpackLow16(r[5], r[7]) : UnpackHigh16(r[5], r[7]);
    const V a0 = Add32(MultiplyAddPairs(p04, weightDc), rounding);
    const V a1 = Add32(MultiplyAddPairs(p04, weightDcDiff), rounding);
    const V b0 = MultiplyAddPairs(p26, weight26);
    const V b1 = MultiplyAddPairs(p26, weight62);
    const V even[4] = {Add32(a0, b0), Add32(a1, b1), Sub32(a1, b1), Sub32(a0, b0)};
    const V odd[4] = {
        Add32(MultiplyAddPairs(p13, odd0a), MultiplyAddPairs(p57, odd0b)),
        Add32(MultiplyAddPairs(p13, odd1a), MultiplyAddPairs(p57, odd1b)),
        Add32(MultiplyAddPairs(p13, odd2a), MultiplyAddPairs(p57, odd2b)),
        Add32(MultiplyAddPairs(p13, odd3a), MultiplyAddPairs(p57, odd3b)),
    };
    for (int n = 0; n < 4; ++n) {
      half[h][n] = ShiftRight32(Add32(even[n], odd[n]), shift);
      half[h][7 - n] = ShiftRight32(Sub32(even[n], odd[n]), shift);
    }
  }
  for (int n = 0; n < 8; ++n) r[n] = PackSaturate32(half[0][n], half[1][n]);
}

// Rows first, then columns. The row pass keeps 4.5 fractional bits (its sums
// carry 2^15.5, shifted by 11); the column pass removes the rest (2^20).
template <typename V>
void InverseDct(int16_t block[64]) {
  V r[8];
  for (int i = 0; i < 8; ++i) r[i] = Load<V>(block + 8 * i);
  Transpose8x8(r);
  InverseDctPass(r, 11);
  Transpose8x8(r);
  InverseDctPass(r, 20);
  for (int i = 0; i < 8; ++i) Store(block + 8 * i, r[i]);
}

struct CosineTable {
  double c[8][8];  // c(k)/2 cos((2n + 1) k pi / 16), [k][n]
  CosineTable() {
    for (int k = 0; k < 8; ++k)
      for (int n = 0; n < 8; ++n)
        c[k][n] = (k == 0 ? std::numbers::sqrt2 / 4 : 0.5) * std::cos((2 * n + 1) * k * std::numbers::pi / 16);
  }
};

const CosineTable& Cosines() {
  static const CosineTable table;
  return table;
}

}  // namespace

void InverseDctFixed(int16_t block[64]) { InverseDct<__m128i>(block); }
void InverseDctFixedPortable(int16_t block[64]) { InverseDct<Portable>(block); }

void InverseDctReference(const double in[64], double out[64]) {
  const auto& c = Cosines().c;
  double rows[64];
  for (int u = 0; u < 8; ++u)
    for (int n = 0; n < 8; ++n) {
      double s = 0;
      for (int v = 0; v < 8; ++v) s += c[v][n] * in[8 * u + v];
      rows[8 * u + n] = s;
    }
  for (int m = 0; m < 8; ++m)
    for (int n = 0; n < 8; ++n) {
      double s = 0;
      for (int u = 0; u < 8; ++u) s += c[u][m] * rows[8 * u + n];
      out[8 * m + n] = s;
    }
}

void InverseDctDouble(int16_t block[64]) {
  bool onlyLastIsOne = block[63] == 1;
  for (int i = 0; i < 63 && onlyLastIsOne; ++i) onlyLastIsOne = block[i] == 0;
  if (onlyLastIsOne) {
    block[63] = 0;
    return;
  }
  double in[64], out[64];
  for (int i = 0; i < 64; ++i) in[i] = block[i];
  InverseDctReference(in, out);
  for (int i = 0; i < 64; ++i) block[i] = int16_t(std::clamp(std::floor(out[i] + 0.5), -32768.0, 32767.0));
}

}  // namespace tovik
