/*
 * Computes the fixed-point forward DCT of 8 x 8 blocks, either from 64 given values or from source
 * minus prediction of a macroblock's six blocks, and a double-precision transform. Each form loads
 * eight rows into vectors and hands them to ForwardDctOfRows. That function runs a column pass of
 * tangent rotations, transposes, then runs a row pass of pairwise multiply-adds against weights
 * from ForwardDctRows, and transposes back. The weight table is built once, on first use, from the
 * factors the column pass leaves per frequency row. One template serves both SSE2 registers and
 * the Portable type, so both forms take identical steps.
 */
#include "mpeg/video/forward_dct.h"

#include <cmath>
#include <cstddef>
#include <numbers>

#include "mpeg/video/packed_lanes.h"

namespace tovik {

namespace {

using namespace lanes;

constexpr int16_t kTan1 = kForwardDctTan1, kTan2 = kForwardDctTan2;
constexpr int16_t kTan3MinusOne = kForwardDctTan3MinusOne, kCos4MinusOne = kForwardDctCos4MinusOne;
constexpr int kRowShift = kForwardDctRowShift;

// g(u, v, n) = 2^19 k(u) c(v)/2 cos((2n + 1) v pi / 16) / 8, where k(u) is the
// factor the column pass leaves on frequency row u and 8 the input scaling.
struct RowTable : ForwardDctRowWeights {
  RowTable() {
    const double pi = std::numbers::pi;
    double k[8];
    for (int u = 0; u < 8; ++u) {
      // k(u) is the factor the column pass leaves on row u: rows 0 and 4 carry cos(4 pi/16)/2,
      // rows 2 and 6 cos(2 pi/16)/2, rows 1 and 7 cos(pi/16)/2, and rows 3 and 5 cos(3 pi/16)/2.
      const int angle = (u == 0 || u == 4) ? 4 : (u == 2 || u == 6) ? 2 : (u == 1 || u == 7) ? 1 : 3;
      k[u] = 0.5 * std::cos(angle * pi / 16);
    }
    for (int v = 0; v < 8; ++v)
      for (int p = 0; p < 2; ++p)
        for (int h = 0; h < 2; ++h)
          for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 2; ++j) {
              // u = 4h + i and n = 2p + j follow the lane order of the pairs in ForwardDctOfRows,
              // so lane 2i + j multiplies column n of frequency row u; for example h = 1, i = 2, p
              // = 1, j = 0 gives row 6, column 2 in lane 4.
              const int u = 4 * h + i, n = 2 * p + j;
              const double cv = v == 0 ? std::numbers::sqrt2 / 4 : 0.5;
              // Worked case v = 0, u = 0: 2^19 * 0.5 cos(pi/4) * sqrt2/4 / 8 = 2^19 / 64 = 8192
              // for every n.
              const double g = (1 << kRowShift) * k[u] * cv * std::cos((2 * n + 1) * v * pi / 16) / 8;
              w[v][p][h][2 * i + j] = int16_t(std::lround(g));
            }
  }
};

template <typename V>
V TimesCos4(V x) { return Add16(x, MulHigh16(x, kCos4MinusOne)); }
template <typename V>
V TimesTan3(V x) { return Add16(x, MulHigh16(x, kTan3MinusOne)); }

// The transform of the eight rows of one block's error in r.
template <typename V>
void ForwardDctOfRows(V r[8], int16_t out[64]) {
  // The shift by 8 keeps three fractional bits through the high-half multiplies, taking -256..255
  // to -2048..2040, and the /8 in each row weight removes it again.
  for (int i = 0; i < 8; ++i) r[i] = ShiftLeft16(r[i], 3);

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
  // sum and difference are (d16 + d25) and (d16 - d25) times cos(pi/4), the first rotation of the
  // odd half; A to D then feed the tangent rotations of y[1], y[7], y[3] and y[5].
  const V sum = TimesCos4(Add16(d16, d25)), difference = TimesCos4(Sub16(d16, d25));
  const V A = Add16(d07, sum), B = Sub16(d07, sum), C = Add16(d34, difference), D = Sub16(d34, difference);
  y[1] = Add16(A, MulHigh16(C, kTan1));
  y[7] = Sub16(MulHigh16(A, kTan1), C);
  y[3] = Sub16(B, TimesTan3(D));
  y[5] = Add16(TimesTan3(B), D);

  // Row pass: after the transpose y[n] holds column n of every frequency row.
  Transpose8x8(y);
  // Even frequency columns depend only on y[n] + y[7 - n] and odd ones only on y[n] - y[7 - n], so
  // each weighted sum needs four inputs, not eight.
  V even[4], odd[4];
  for (int n = 0; n < 4; ++n) {
    even[n] = Add16(y[n], y[7 - n]);
    odd[n] = Sub16(y[n], y[7 - n]);
  }
  // Interleaving columns 0 with 1 and 2 with 3 lets MultiplyAddPairs add two products per 32-bit
  // lane; the low unpack holds frequency rows 0..3 (h = 0), the high unpack rows 4..7.
  const V pairs[2][2][2] = {
      {{UnpackLow16(even[0], even[1]), UnpackHigh16(even[0], even[1])},
       {UnpackLow16(even[2], even[3]), UnpackHigh16(even[2], even[3])}},
      {{UnpackLow16(odd[0], odd[1]), UnpackHigh16(odd[0], odd[1])},
       {UnpackLow16(odd[2], odd[3]), UnpackHigh16(odd[2], odd[3])}},
  };
  const ForwardDctRowWeights& table = ForwardDctRows();
  // Adding 2^18 before the arithmetic shift by 19 rounds to nearest, with halves going up.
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
    // Clamps each 32-bit sum to -32768..32767 while joining rows 0..3 and 4..7 into frequency
    // column v; the transpose below restores raster order.
    x[v] = PackSaturate32(half[0], half[1]);
  }
  Transpose8x8(x);
  for (int i = 0; i < 8; ++i) Store(out + 8 * i, x[i]);
}

template <typename V>
void ForwardDct(const int16_t in[64], int16_t out[64]) {
  V r[8];
  for (int i = 0; i < 8; ++i) r[i] = Load<V>(in + 8 * i);
  ForwardDctOfRows(r, out);
}

// Eight samples of source minus prediction as 16-bit values.
template <typename V>
V RowError(const uint8_t* source, const uint8_t* prediction);
// Widening both inputs to 16 bits with zero bytes before subtracting keeps the difference in
// -255..255 without wrapping.
template <>
__m128i RowError<__m128i>(const uint8_t* source, const uint8_t* prediction) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source));
  const __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(prediction));
  return _mm_sub_epi16(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(p, zero));
}
template <>
Portable RowError<Portable>(const uint8_t* source, const uint8_t* prediction) {
  Portable v;
  for (int i = 0; i < 8; ++i) v.w[i] = int16_t(source[i] - prediction[i]);
  return v;
}

template <typename V>
void ForwardDctOfMacroblock(const uint8_t* const source[3], const uint8_t* const prediction[3], int stride,
                            int16_t out[6 * 64]) {
  for (int b = 0; b < 6; ++b) {
    // Blocks 0..3 are the luma quadrants and 4, 5 are components 1, 2, whose blocks start at the
    // plane pointer and step half the stride; for b = 3 the offset is 8 * stride + 8.
    const int component = b < 4 ? 0 : b - 3;
    const int rowStep = component ? stride / 2 : stride;
    const size_t offset = b < 4 ? size_t(8 * (b >> 1)) * stride + 8 * (b & 1) : 0;
    const uint8_t* s = source[component] + offset;
    const uint8_t* p = prediction[component] + offset;
    V r[8];
    for (int i = 0; i < 8; ++i, s += rowStep, p += rowStep) r[i] = RowError<V>(s, p);
    ForwardDctOfRows(r, out + 64 * b);
  }
}

}  // namespace

// Built on the first call, and only once even if threads call it concurrently, as C++ guarantees
// for function-local statics.
const ForwardDctRowWeights& ForwardDctRows() {
  static const RowTable table;
  return table;
}

void ForwardDctFixed(const int16_t in[64], int16_t out[64]) { ForwardDct<__m128i>(in, out); }
void ForwardDctFixedPortable(const int16_t in[64], int16_t out[64]) { ForwardDct<Portable>(in, out); }

void ForwardDctMacroblock(const uint8_t* const source[3], const uint8_t* const prediction[3], int stride,
                          int16_t out[6 * 64]) {
  ForwardDctOfMacroblock<__m128i>(source, prediction, stride, out);
}
void ForwardDctMacroblockPortable(const uint8_t* const source[3], const uint8_t* const prediction[3], int stride,
                                  int16_t out[6 * 64]) {
  ForwardDctOfMacroblock<Portable>(source, prediction, stride, out);
}

// Separable: each row m is first weighted by basis v, then each column of that result by basis u.
// A flat block of 1 gives DC = 8 (sqrt2/4) * 8 (sqrt2/4) * 1 = 8.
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
