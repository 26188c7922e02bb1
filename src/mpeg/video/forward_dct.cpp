#include "mpeg/video/forward_dct.h"

#include <cmath>
#include <numbers>

#include "mpeg/video/packed_lanes.h"

namespace tovik {

namespace {

using namespace lanes;

// 2^16 tan(pi/16), 2^16 tan(2 pi/16); tan(3 pi/16) and cos(pi/4) exceed 1/2,
// so x times them is x + the high product with 2^16 (value - 1).
constexpr int16_t kTan1 = 13036, kTan2 = 27146, kTan3MinusOne = -21746, kCos4MinusOne = -19195;
constexpr int kRowShift = 19;

// g(u, v, n) = 2^19 k(u) c(v)/2 cos((2n + 1) v pi / 16) / 8, where k(u) is the
// factor the column pass leaves on frequency row u and 8 the input scaling.
// Laid out for pair products: [v][pair p][half h][lane]: lanes 2i, 2i+1 hold
// the weights of columns 2p, 2p+1 (even v: column n pairs with the sum of
// columns n and 7-n; odd v: with their difference) for row u = 4h + i.
struct RowTable {
  alignas(16) int16_t w[8][2][2][8];
  RowTable() {
    const double pi = std::numbers::pi;
    double k[8];
    for (int u = 0; u < 8; ++u) {
      const int angle = (u == 0 || u == 4) ? 4 : (u == 2 || u == 6) ? 2 : (u == 1 || u == 7) ? 1 : 3;
      k[u] = 0.5 * std::cos(angle * pi / 16);
    }
    for (int v = 0; v < 8; ++v)
      for (int p = 0; p < 2; ++p)
        for (int h = 0; h < 2; ++h)
          for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 2; ++j) {
              const int u = 4 * h + i, n = 2 * p + j;
              const double cv = v == 0 ? std::numbers::sqrt2 / 4 : 0.5;
              const double g = (1 << kRowShift) * k[u] * cv * std::cos((2 * n + 1) * v * pi / 16) / 8;
              w[v][p][h][2 * i + j] = int16_t(std::lround(g));
            }
  }
};

const RowTable& Rows() {
  static const RowTable table;
  return table;
}

template <typename V>
V TimesCos4(V x) { return Add16(x, MulHigh16(x, kCos4MinusOne)); }
template <typename V>
V TimesTan3(V x) { return Add16(x, MulHigh16(x, kTan3MinusOne)); }

template <typename V>
void ForwardDct(const int16_t in[64], int16_t out[64]) {
  V r[8];
  for (int i = 0; i < 8; ++i) r[i] = ShiftLeft16(Load<V>(in + 8 * i), 3);

  // Column pass: each vector is a row, lanes are columns. Results differ from
  // the DCT by a factor per frequency row that the row tables carry.
  const V s07 = Add16(r[0], r[7]), d07 = Sub16(r[0], r[7]);
  const V s16 = Add16(r[1], r[6]), d16 = Sub16(r[1], r[6]);
  const V s25 = Add16(r[2], r[5]), d25 = Sub16(r[2], r[5]);
  const V s34 = Add16(r[3], r[4]), d34 = Sub16(r[3], r[4]);
  const V a = Add16(s07, s34), b = Add16(s16, s25), c = Sub16(s07, s34), d = Sub16(s16, s25);
  V y[8];
  y[0] = Add16(a, b);
  y[4] = Sub16(a, b);
  y[2] = Add16(c, MulHigh16(d, kTan2));
  y[6] = Sub16(MulHigh16(c, kTan2), d);
  const V sum = TimesCos4(Add16(d16, d25)), difference = TimesCos4(Sub16(d16, d25));
  const V A = Add16(d07, sum), B = Sub16(d07, sum), C = Add16(d34, difference), D = Sub16(d34, difference);
  y[1] = Add16(A, MulHigh16(C, kTan1));
  y[7] = Sub16(MulHigh16(A, kTan1), C);
  y[3] = Sub16(B, TimesTan3(D));
  y[5] = Add16(TimesTan3(B), D);

  // Row pass: after the transpose y[n] holds column n of every frequency row.
  Transpose8x8(y);
  V even[4], odd[4];
  for (int n = 0; n < 4; ++n) {
    even[n] = Add16(y[n], y[7 - n]);
    odd[n] = Sub16(y[n], y[7 - n]);
  }
  const V pairs[2][2][2] = {
      {{UnpackLow16(even[0], even[1]), UnpackHigh16(even[0], even[1])},
       {UnpackLow16(even[2], even[3]), UnpackHigh16(even[2], even[3])}},
      {{UnpackLow16(odd[0], odd[1]), UnpackHigh16(odd[0], odd[1])},
       {UnpackLow16(odd[2], odd[3]), UnpackHigh16(odd[2], odd[3])}},
  };
  const RowTable& table = Rows();
  const V rounding = Splat32(y[0], 1 << (kRowShift - 1));
  V x[8];
  for (int v = 0; v < 8; ++v) {
    const auto& p = pairs[v & 1];
    V half[2];
    for (int h = 0; h < 2; ++h) {
      const V s0 = MultiplyAddPairs(p[0][h], Load<V>(table.w[v][0][h]));
      const V s1 = MultiplyAddPairs(p[1][h], Load<V>(table.w[v][1][h]));
      half[h] = ShiftRight32(Add32(Add32(s0, s1), rounding), kRowShift);
    }
    x[v] = PackSaturate32(half[0], half[1]);
  }
  Transpose8x8(x);
  for (int i = 0; i < 8; ++i) Store(out + 8 * i, x[i]);
}

}  // namespace

void ForwardDctFixed(const int16_t in[64], int16_t out[64]) { ForwardDct<__m128i>(in, out); }
void ForwardDctFixedPortable(const int16_t in[64], int16_t out[64]) { ForwardDct<Portable>(in, out); }

void ForwardDctDouble(const int16_t in[64], double out[64]) {
  const double pi = std::numbers::pi;
  double c[8][8];  // c(k)/2 cos((2n + 1) k pi / 16)
  for (int k = 0; k < 8; ++k)
    for (int n = 0; n < 8; ++n)
      c[k][n] = (k == 0 ? std::numbers::sqrt2 / 4 : 0.5) * std::cos((2 * n + 1) * k * pi / 16);
  double rows[64];
  for (int m = 0; m < 8; ++m)
    for (int v = 0; v < 8; ++v) {
      double s = 0;
      for (int n = 0; n < 8; ++n) s += c[v][n] * in[8 * m + n];
      rows[8 * m + v] = s;
    }
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v) {
      double s = 0;
      for (int m = 0; m < 8; ++m) s += c[u][m] * rows[8 * m + v];
      out[8 * u + v] = s;
    }
}

}  // namespace tovik
