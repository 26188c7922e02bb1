// The nine half-pel SADs around an integer position, one row per 128-bit
// register (SSE2).
#include "mpeg/video/half_pel_neighbours.h"

#include <emmintrin.h>

#include "mpeg/video/block_sad.h"

namespace tovik {
namespace {

// Gives NineSads one 16-sample row per vector, so kRows = 1 and the kernel takes sixteen steps,
// one per row.
struct RowsOfSse2 {
  using V = __m128i;
  static constexpr int kRows = 1;
  // The stride goes unused because each vector holds a single row.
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
  // _mm_sad_epu8 leaves a partial sum in each 64-bit half; adding the upper half to the lower and
  // taking the low 32 bits yields the row total.
  static int Total(V v) { return _mm_cvtsi128_si32(_mm_add_epi64(v, _mm_srli_si128(v, 8))); }
};

}  // namespace

void NineHalfPelSadsPacked(const uint8_t* cur, const uint8_t* ref, int stride, int sads[9]) {
  NineSads<RowsOfSse2>(cur, ref, stride, sads);
}

}  // namespace tovik
