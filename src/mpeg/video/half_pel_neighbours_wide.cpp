// The nine half-pel SADs around an integer position, two rows per 256-bit
// register (AVX2). The whole file is built for AVX2 and runs only where
// HaveWideVectors().
#pragma GCC target("avx2")
#include <immintrin.h>

#include "mpeg/video/block_sad.h"
#include "mpeg/video/half_pel_neighbours.h"

namespace tovik {
namespace {

// The row at p and the one eight below it.
struct RowsOfAvx2 {
  using V = __m256i;
  static constexpr int kRows = 2;
  static V Load(const uint8_t* p, int stride) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * stride)), 1);
  }
  static V Average(V a, V b) { return _mm256_avg_epu8(a, b); }
  static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
  static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  static V And(V a, V b) { return _mm256_and_si256(a, b); }
  static V Sub8(V a, V b) { return _mm256_sub_epi8(a, b); }
  static V Ones() { return _mm256_set1_epi8(1); }
  static V Zero() { return _mm256_setzero_si256(); }
  static V Sad(V a, V b) { return _mm256_sad_epu8(a, b); }
  static V Add64(V a, V b) { return _mm256_add_epi64(a, b); }
  static int Total(V v) {
    const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    return _mm_cvtsi128_si32(_mm_add_epi64(half, _mm_srli_si128(half, 8)));
  }
};

}  // namespace

void NineHalfPelSadsWide(const uint8_t* cur, const uint8_t* ref, int stride, int sads[9]) {
  NineSads<RowsOfAvx2>(cur, ref, stride, sads);
}

}  // namespace tovik
