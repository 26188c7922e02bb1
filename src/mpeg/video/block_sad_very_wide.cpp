// The integer search's row scan on 512-bit vectors: up to eight candidates of
// a row at a time, four per register, one in each 128-bit quarter, their rows
// picked out of one load by byte permutes (so every second column costs no
// more than every column). A candidate's SAD only decides whether it beats the
// best so far, and a sum past the limit loses under any smaller limit too, so
// the candidates of a step are scanned with the limit at its start and then
// accepted one by one in visit order.
#include "mpeg/video/very_wide_intrinsics.h"

#include <algorithm>

#include "mpeg/video/block_sad.h"

namespace tovik {

// The kernel is built for AVX-512 with byte permutes; the check below is not.
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512vbmi")

namespace {

// Byte base + k * step + j of the loaded row in byte j of quarter k, the
// offsets held at lastOffset: a row end repeats its last candidate.
inline __m512i QuarterIndex(int step, int base, int lastOffset) {
  const __m512i columns = _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
  const int q1 = base + step, q2 = base + 2 * step, q3 = base + 3 * step;
  const __m512i quarters = _mm512_set_epi32(q3, q3, q3, q3, q2, q2, q2, q2, q1, q1, q1, q1, base, base, base, base);
  // Every 32-bit lane of quarter k holds its offset; its low byte spread over the quarter.
  const __m512i offsets =
      _mm512_min_epu8(_mm512_shuffle_epi8(quarters, _mm512_setzero_si512()), _mm512_set1_epi8(char(lastOffset)));
  return _mm512_add_epi8(columns, offsets);
}

// The SADs of the block against the candidates picked by `index` from the
// rows at `ref` (at most 32 bytes each, those in `bytes`), four per group in
// the quarters of totals[g] (each total in both 64-bit lanes of its quarter).
// False as soon as every one is past `limit`: checked every four rows, as an
// exit mispredicted costs more than rows.
template <int kGroups>
__attribute__((always_inline)) inline bool StepSads(const uint8_t* cur, const uint8_t* ref, int stride,
                                                    __mmask32 bytes, const __m512i* index, int limit,
                                                    __m512i* totals) {
  const __m512i bound = _mm512_set1_epi64(limit);
  __m512i sum0 = _mm512_setzero_si512(), sum1 = sum0;
  // The block's row i against row i of the candidates of both groups.
  auto rowSads = [&](int i, __m512i& first, __m512i& second) {
    const __m512i block =
        _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + i * stride)));
    const __m512i loaded = _mm512_castsi256_si512(_mm256_maskz_loadu_epi8(bytes, ref + i * stride));
    first = _mm512_sad_epu8(block, _mm512_permutexvar_epi8(index[0], loaded));
    second = kGroups == 2 ? _mm512_sad_epu8(block, _mm512_permutexvar_epi8(index[1], loaded)) : first;
  };
  for (int r = 0; r < 16; r += 4) {
    __m512i a0, a1, a2, a3, b0, b1, b2, b3;
    rowSads(r, a0, b0);
    rowSads(r + 1, a1, b1);
    rowSads(r + 2, a2, b2);
    rowSads(r + 3, a3, b3);
    sum0 = _mm512_add_epi64(sum0, _mm512_add_epi64(_mm512_add_epi64(a0, a1), _mm512_add_epi64(a2, a3)));
    totals[0] = _mm512_add_epi64(sum0, _mm512_shuffle_epi32(sum0, _MM_PERM_BADC));
    __mmask8 past = _mm512_cmpgt_epu64_mask(totals[0], bound);
    if constexpr (kGroups == 2) {
      sum1 = _mm512_add_epi64(sum1, _mm512_add_epi64(_mm512_add_epi64(b0, b1), _mm512_add_epi64(b2, b3)));
      totals[1] = _mm512_add_epi64(sum1, _mm512_shuffle_epi32(sum1, _MM_PERM_BADC));
      past &= _mm512_cmpgt_epu64_mask(totals[1], bound);
    }
    if (past == 0xFF) return false;
  }
  return true;
}

// Up to eight candidates per step, one 32-byte load of each row serving all:
// the loads, the limit checks and the step's set-up are shared by twice as
// many candidates as one register holds.
template <int kStep>
bool ScanRowInSteps(IntegerSearchState& s, int cy, int fromX, int toX) {
  const int stride = s.stride;
  const __m512i fullIndex[2] = {QuarterIndex(kStep, 0, 7 * kStep), QuarterIndex(kStep, 4 * kStep, 7 * kStep)};
  const uint8_t* row = s.source + cy * stride;
  for (int cx = fromX; cx <= toX; cx += 8 * kStep) {
    const int count = std::min((toX - cx) / kStep + 1, 8);
    const int lastOffset = (count - 1) * kStep;
    // Only the bytes the candidates cover are read.
    const __mmask32 bytes = (1u << (lastOffset + 16)) - 1;
    const int limit = s.best;
    __m512i index[2], totals[2];
    bool someNotPast;
    if (count > 4) {
      index[0] = fullIndex[0];
      index[1] = count == 8 ? fullIndex[1] : QuarterIndex(kStep, 4 * kStep, lastOffset);
      someNotPast = StepSads<2>(s.cur, row + cx, stride, bytes, index, limit, totals);
    } else {
      index[0] = QuarterIndex(kStep, 0, lastOffset);
      someNotPast = StepSads<1>(s.cur, row + cx, stride, bytes, index, limit, totals);
    }
    if (!someNotPast) continue;
    // Candidates at or below the limit, in visit order: bit 2k of each group's quarter k.
    const __m512i bound = _mm512_set1_epi64(limit);
    unsigned contenders = _mm512_cmple_epu64_mask(totals[0], bound);
    if (count > 4) contenders |= unsigned(_mm512_cmple_epu64_mask(totals[1], bound)) << 8;
    contenders &= 0x5555u & ((1u << (2 * count)) - 1);
    if (!contenders) continue;
    alignas(64) int64_t sads[16];
    _mm512_store_si512(sads, totals[0]);
    if (count > 4) _mm512_store_si512(sads + 8, totals[1]);
    while (contenders) {
      const int bit = __builtin_ctz(contenders);
      contenders &= contenders - 1;
      if (AcceptCandidate(s, int(sads[bit]), cx + (bit >> 1) * kStep, cy)) return true;
    }
  }
  return false;
}

}  // namespace

bool ScanRowVeryWide(IntegerSearchState& s, int cy, int fromX, int toX, int step) {
  return step == 2 ? ScanRowInSteps<2>(s, cy, fromX, toX) : ScanRowInSteps<1>(s, cy, fromX, toX);
}

#pragma GCC pop_options

bool HaveVeryWideVectors() {
  // The engine may start before the program's constructors have run.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
}

}  // namespace tovik
