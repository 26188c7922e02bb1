// Built for AVX-512 (BW); runs only where HaveVeryWideVectors().
#pragma GCC target("avx512f,avx512bw")
#include "mpeg/video/very_wide_intrinsics.h"

#include "mpeg/video/stream_headers.h"
#include "mpeg/video/zig_zag_order.h"

namespace tovik {

namespace {

// The raster index of each scan position as a two-source word permute
// takes it: bit 5 picks the second half of the block.
template <const int (&kScan)[64]>
struct ScanIndices {
  alignas(64) int16_t at[64];
  constexpr ScanIndices() : at() {
    for (int i = 0; i < 64; ++i) at[i] = static_cast<int16_t>(kScan[i]);
  }
};
constexpr ScanIndices<kZigZag> kZigZagIndices;
constexpr ScanIndices<kAlternateScan> kAlternateIndices;

template <const auto& kIndices>
uint64_t ScanOrderVeryWide(const int16_t levels[64], int16_t ordered[64]) {
  const __m512i first = _mm512_loadu_si512(levels), second = _mm512_loadu_si512(levels + 32);
  const __m512i front = _mm512_permutex2var_epi16(first, _mm512_load_si512(kIndices.at), second);
  const __m512i back = _mm512_permutex2var_epi16(first, _mm512_load_si512(kIndices.at + 32), second);
  _mm512_storeu_si512(ordered, front);
  _mm512_storeu_si512(ordered + 32, back);
  return uint64_t{_mm512_test_epi16_mask(front, front)} | uint64_t{_mm512_test_epi16_mask(back, back)} << 32;
}

}  // namespace

uint64_t ZigZagOrderVeryWide(const int16_t levels[64], int16_t ordered[64]) {
  return ScanOrderVeryWide<kZigZagIndices>(levels, ordered);
}

uint64_t AlternateScanOrderVeryWide(const int16_t levels[64], int16_t ordered[64]) {
  return ScanOrderVeryWide<kAlternateIndices>(levels, ordered);
}

}  // namespace tovik
