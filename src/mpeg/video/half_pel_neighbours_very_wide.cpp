// The nine half-pel SADs around an integer position, four rows per 512-bit
// register (AVX-512). The whole file is built for AVX-512 and runs only where
// HaveVeryWideVectors().
#pragma GCC target("avx512f,avx512bw,avx512vl")
#include "mpeg/video/very_wide_intrinsics.h"

#include "mpeg/video/block_sad.h"
#include "mpeg/video/half_pel_neighbours.h"

namespace tovik {
namespace {

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The rows at p and four, eight and twelve below it.
struct RowsOfAvx512 {
  using V = __m512i;
  static constexpr int kRows = 4;
  static V Load(const uint8_t* p, int stride) {
    const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(p)), Load16(p + 4 * stride), 1);
    const __m256i high = _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(p + 8 * stride)),
                                                 Load16(p + 12 * stride), 1);
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
  }
  static V Average(V a, V b) { return _mm512_avg_epu8(a, b); }
  static V Xor(V a, V b) { return _mm512_xor_si512(a, b); }
  static V Or(V a, V b) { return _mm512_or_si512(a, b); }
  static V And(V a, V b) { return _mm512_and_si512(a, b); }
  static V Sub8(V a, V b) { return _mm512_sub_epi8(a, b); }
  static V Ones() { return _mm512_set1_epi8(1); }
  static V Zero() { return _mm512_setzero_si512(); }
  static V Sad(V a, V b) { return _mm512_sad_epu8(a, b); }
  static V Add64(V a, V b) { return _mm512_add_epi64(a, b); }
  static int Total(V v) { return int(_mm512_reduce_add_epi64(v)); }
};

}  // namespace

void NineHalfPelSadsVeryWide(const uint8_t* cur, const uint8_t* ref, int stride, int sads[9]) {
  NineSads<RowsOfAvx512>(cur, ref, stride, sads);
}

}  // namespace tovik
