// The integer search's row scan on 512-bit vectors: four candidates of a row
// at a time, one in each 128-bit quarter, their rows picked out of one load by
// a byte permute (so every second column costs no more than every column).
// A candidate's SAD only decides whether it beats the best so far, and a sum
// past the limit loses under any smaller limit too, so the four are scanned
// with the limit of the first and then accepted one by one in visit order.
// GCC 12 warns about the "undefined" source operand inside its own 512-bit
// intrinsics once they are inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop

#include "mpeg/video/block_sad.h"

namespace tovik {

// The kernel is built for AVX-512 with byte permutes; the check below is not.
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512vbmi")

namespace {

// Byte k * step + j of the loaded row in byte j of quarter k; a row end with
// fewer than four candidates repeats its last one.
inline __m512i QuarterIndex(int step, int lastOffset) {
  const __m512i columns = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
  const __m512i quarters = _mm512_set_epi32(3 * step, 3 * step, 3 * step, 3 * step, 2 * step, 2 * step, 2 * step,
                                            2 * step, step, step, step, step, 0, 0, 0, 0);
  // Every 32-bit lane of quarter k holds k * step; its low byte spread over the quarter.
  const __m512i offsets =
      _mm512_min_epu8(_mm512_shuffle_epi8(quarters, _mm512_setzero_si512()), _mm512_set1_epi8(char(lastOffset)));
  return _mm512_add_epi8(columns, offsets);
}

}  // namespace

bool ScanRowVeryWide(IntegerSearchState& s, int cy, int fromX, int toX, int step) {
  const int stride = s.stride;
  const __m512i fullIndex = QuarterIndex(step, 3 * step);
  const uint8_t* row = s.source + cy * stride;
  for (int cx = fromX; cx <= toX; cx += 4 * step) {
    const int count = (toX - cx) / step + 1 < 4 ? (toX - cx) / step + 1 : 4;
    const int lastOffset = (count - 1) * step;
    const __m512i index = count == 4 ? fullIndex : QuarterIndex(step, lastOffset);
    // Only the bytes the candidates cover are read.
    const __mmask32 bytes = (1u << (lastOffset + 16)) - 1;
    const uint8_t* ref = row + cx;
    const __m512i bound = _mm512_set1_epi64(s.best);
    __m512i sum = _mm512_setzero_si512(), totals = sum;
    bool allPast = false;
    // The block's row i against row i of the four candidates.
    auto rowSad = [&](int i) {
      const __m512i block =
          _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.cur + i * stride)));
      const __m256i bytesOfRow = _mm256_maskz_loadu_epi8(bytes, ref + i * stride);
      return _mm512_sad_epu8(block, _mm512_permutexvar_epi8(index, _mm512_castsi256_si512(bytesOfRow)));
    };
    // Checked every four rows: an exit mispredicted costs more than rows.
    for (int r = 0; r < 16 && !allPast; r += 4) {
      const __m512i rows =
          _mm512_add_epi64(_mm512_add_epi64(rowSad(r), rowSad(r + 1)), _mm512_add_epi64(rowSad(r + 2), rowSad(r + 3)));
      sum = _mm512_add_epi64(sum, rows);
      // Each quarter's total in both of its 64-bit lanes.
      totals = _mm512_add_epi64(sum, _mm512_shuffle_epi32(sum, _MM_PERM_BADC));
      allPast = _mm512_cmpgt_epu64_mask(totals, bound) == 0xFF;
    }
    if (allPast) continue;
    alignas(64) int64_t sads[8];
    _mm512_store_si512(sads, totals);
    for (int k = 0; k < count; ++k)
      if (AcceptCandidate(s, int(sads[2 * k]), cx + k * step, cy)) return true;
  }
  return false;
}

#pragma GCC pop_options

bool HaveVeryWideVectors() {
  // The engine may start before the program's constructors have run.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
}

}  // namespace tovik
