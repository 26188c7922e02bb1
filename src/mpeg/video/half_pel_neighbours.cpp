// The SADs of all nine half-pel positions around an integer position at once:
// they share their rows, their horizontal averages and their loads. One row
// per 128-bit register (SSE2) or two rows per 256-bit register (AVX2).
#include <immintrin.h>

#include "mpeg/video/block_sad.h"

namespace tovik {
namespace {

// One row of 16 samples per vector.
struct RowsOfSse2 {
  using V = __m128i;
  static constexpr int kRows = 1;
  static V Load(const uint8_t* p, int) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static V Average(V a, V b) { return _mm_avg_epu8(a, b); }
  static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
  static V Or(V a, V b) { return _mm_or_si128(a, b); }
  static V And(V a, V b) { return _mm_and_si128(a, b); }
  static V Sub8(V a, V b) { return _mm_sub_epi8(a, b); }
  static V Ones() { return _mm_set1_epi8(1); }
  static V Zero() { return _mm_setzero_si128(); }
  static V Sad(V a, V b) { return _mm_sad_epu8(a, b); }
  static V Add64(V a, V b) { return _mm_add_epi64(a, b); }
  static int Total(V v) { return _mm_cvtsi128_si32(_mm_add_epi64(v, _mm_srli_si128(v, 8))); }
};

#define TOVIK_WIDE __attribute__((target("avx2")))
// The shared template below is compiled into the AVX2 function whole
// (flatten), so no 256-bit vector crosses a call; GCC warns about the
// calls as written all the same.
#pragma GCC diagnostic ignored "-Wpsabi"

// Two rows of 16 samples per vector: the row at p and the one below it.
struct RowsOfAvx2 {
  using V = __m256i;
  static constexpr int kRows = 2;
  TOVIK_WIDE static V Load(const uint8_t* p, int stride) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + stride)), 1);
  }
  TOVIK_WIDE static V Average(V a, V b) { return _mm256_avg_epu8(a, b); }
  TOVIK_WIDE static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
  TOVIK_WIDE static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  TOVIK_WIDE static V And(V a, V b) { return _mm256_and_si256(a, b); }
  TOVIK_WIDE static V Sub8(V a, V b) { return _mm256_sub_epi8(a, b); }
  TOVIK_WIDE static V Ones() { return _mm256_set1_epi8(1); }
  TOVIK_WIDE static V Zero() { return _mm256_setzero_si256(); }
  TOVIK_WIDE static V Sad(V a, V b) { return _mm256_sad_epu8(a, b); }
  TOVIK_WIDE static V Add64(V a, V b) { return _mm256_add_epi64(a, b); }
  TOVIK_WIDE static int Total(V v) {
    const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return _mm_cvtsi128_si32(_mm_add_epi64(half, _mm_srli_si128(half, 8)));
  }
};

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
// odd and t1 + t2 is odd. (Vectors by reference: 256-bit ones cannot pass by
// value through a function without the target.)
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

void NineHalfPelSadsPacked(const uint8_t* cur, const uint8_t* ref, int stride, int sads[9]) {
  NineSads<RowsOfSse2>(cur, ref, stride, sads);
}

TOVIK_WIDE __attribute__((flatten)) void NineHalfPelSadsWide(const uint8_t* cur, const uint8_t* ref, int stride,
                                                             int sads[9]) {
  NineSads<RowsOfAvx2>(cur, ref, stride, sads);
}

}  // namespace tovik
