#include "mpeg/video/macroblock_activity.h"

#include <emmintrin.h>

#include <algorithm>

namespace tovik {
namespace {

double Variance(int sum, int sumSquares) {
  const double mean = sum / 64.0;
  return sumSquares / 64.0 - mean * mean;
}

// The variances of two 8 x 8 blocks side by side, whose rows are `rowStep`
// apart; the sums are exact integers, so the result is that of a plain loop.
void PairVariances(const uint8_t* p, int rowStep, double variances[2]) {
  const __m128i zero = _mm_setzero_si128();
  __m128i sums = zero, leftSquares = zero, rightSquares = zero;
  for (int y = 0; y < 8; ++y, p += rowStep) {
    const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(row, zero));
    const __m128i left = _mm_unpacklo_epi8(row, zero), right = _mm_unpackhi_epi8(row, zero);
    leftSquares = _mm_add_epi32(leftSquares, _mm_madd_epi16(left, left));
    rightSquares = _mm_add_epi32(rightSquares, _mm_madd_epi16(right, right));
  }
  // The four 32-bit sums of each block in one vector each, then added across.
  __m128i squares = _mm_add_epi32(_mm_unpacklo_epi64(leftSquares, rightSquares),
                                  _mm_unpackhi_epi64(leftSquares, rightSquares));
  squares = _mm_add_epi32(squares, _mm_srli_epi64(squares, 32));
  variances[0] = Variance(_mm_cvtsi128_si32(sums), _mm_cvtsi128_si32(squares));
  variances[1] = Variance(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)), _mm_cvtsi128_si32(_mm_srli_si128(squares, 8)));
}

}  // namespace

double MacroblockActivity(const uint8_t* luma, int stride, bool fieldBlocks) {
  double variances[8];
  PairVariances(luma, stride, variances);
  PairVariances(luma + 8 * stride, stride, variances + 2);
  int count = 4;
  if (fieldBlocks) {
    PairVariances(luma, 2 * stride, variances + 4);
    PairVariances(luma + stride, 2 * stride, variances + 6);
    count = 8;
  }
  return *std::min_element(variances, variances + count) + 1;
}

}  // namespace tovik
