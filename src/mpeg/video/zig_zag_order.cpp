#include "mpeg/video/zig_zag_order.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mpeg/video/stream_headers.h"

namespace tovik {

namespace {

template <const int (&kScan)[64]>
uint64_t ScanOrder(const int16_t levels[64], int16_t ordered[64]) {
  uint64_t raster = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (int row = 0; row < 8; row += 2) {
    const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + row * 8)), zero);
    const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + row * 8 + 8)), zero);
    const uint64_t zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a, b)));
    raster |= (~zeros & 0xFFFF) << (row * 8);
  }
#else
  for (int r = 0; r < 64; ++r)
    if (levels[r]) raster |= uint64_t{1} << r;
#endif
  // Only the non-zero levels move: most blocks have few.
  static constexpr struct Positions {
    int8_t at[64];
    constexpr Positions() : at() {
      for (int i = 0; i < 64; ++i) at[kScan[i]] = static_cast<int8_t>(i);
    }
  } kPosition;
  uint64_t scanned = 0;
  while (raster) {
    const int r = std::countr_zero(raster);
    raster &= raster - 1;
    const int i = kPosition.at[r];
    scanned |= uint64_t{1} << i;
    ordered[i] = levels[r];
  }
  return scanned;
}

}  // namespace

uint64_t ZigZagOrder(const int16_t levels[64], int16_t ordered[64]) { return ScanOrder<kZigZag>(levels, ordered); }

uint64_t AlternateScanOrder(const int16_t levels[64], int16_t ordered[64]) {
  return ScanOrder<kAlternateScan>(levels, ordered);
}

}  // namespace tovik
