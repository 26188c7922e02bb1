#include "media/plane_resize.h"

#include <immintrin.h>

#include <cstring>

namespace tovik {
namespace {

// One output row: row0 and row1 are the source rows above and below, y the
// fraction between them, sx the step between columns (15 fractional bits).
// Columns [from, to).
struct RowStep {
  const uint8_t* row0;
  const uint8_t* row1;
  int32_t y;
  int32_t sx;
  int32_t right;  // 1, or 0 for a one-sample-wide source
};

void ResizeColumns(const RowStep& s, uint8_t* dst, int32_t from, int32_t to) {
  for (int32_t j = from; j < to; ++j) {
    const int32_t fx = j * s.sx;
    const int32_t x = fx & 32767;
    const int32_t c = fx >> 15;
    const int32_t wRight = (x * (32768 - s.y)) >> 15;
    const int32_t wLeft = 32768 - s.y - wRight;
    const int32_t wLowRight = (s.y * x) >> 15;
    const int32_t wLowLeft = s.y - wLowRight;
    dst[j] = static_cast<uint8_t>((wLeft * s.row0[c] + wRight * s.row0[c + s.right] + wLowLeft * s.row1[c] +
                                   wLowRight * s.row1[c + s.right]) >>
                                  15);
  }
}

// Eight columns a step from `from` while every column's four loaded bytes lie
// inside the row (c + 3 < sourceWidth); returns where it stopped. The weights
// of 32768 do not fit 16-bit lanes, so the products are 32-bit.
__attribute__((target("avx2"))) int32_t ResizeColumnsWide(const RowStep& s, uint8_t* dst, int32_t from,
                                                          int32_t to, int32_t sourceWidth) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i step = _mm256_set1_epi32(s.sx);
  const __m256i fractionMask = _mm256_set1_epi32(32767), byteMask = _mm256_set1_epi32(0xFF);
  const __m256i y = _mm256_set1_epi32(s.y), above = _mm256_set1_epi32(32768 - s.y);
  int32_t j = from;
  for (; j + 8 <= to && int64_t(j + 7) * s.sx / 32768 + 3 < sourceWidth; j += 8) {
    const __m256i fx = _mm256_add_epi32(_mm256_set1_epi32(j * s.sx), _mm256_mullo_epi32(lanes, step));
    const __m256i x = _mm256_and_si256(fx, fractionMask);
    const __m256i c = _mm256_srli_epi32(fx, 15);
    const __m256i wRight = _mm256_srli_epi32(_mm256_mullo_epi32(x, above), 15);
    const __m256i wLeft = _mm256_sub_epi32(above, wRight);
    const __m256i wLowRight = _mm256_srli_epi32(_mm256_mullo_epi32(x, y), 15);
    const __m256i wLowLeft = _mm256_sub_epi32(y, wLowRight);
    const __m256i top = _mm256_i32gather_epi32(reinterpret_cast<const int*>(s.row0), c, 1);
    const __m256i bottom = _mm256_i32gather_epi32(reinterpret_cast<const int*>(s.row1), c, 1);
    __m256i sum = _mm256_mullo_epi32(wLeft, _mm256_and_si256(top, byteMask));
    sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(wRight, _mm256_and_si256(_mm256_srli_epi32(top, 8), byteMask)));
    sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(wLowLeft, _mm256_and_si256(bottom, byteMask)));
    sum = _mm256_add_epi32(sum,
                           _mm256_mullo_epi32(wLowRight, _mm256_and_si256(_mm256_srli_epi32(bottom, 8), byteMask)));
    sum = _mm256_srli_epi32(sum, 15);
    const __m128i words = _mm_packus_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + j), _mm_packus_epi16(words, words));
  }
  return j;
}

bool HaveAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

void Resize(const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth, int32_t sourceHeight, uint8_t* target,
            int32_t targetPitch, int32_t targetWidth, int32_t targetHeight, bool wide) {
  if (sourceWidth == targetWidth && sourceHeight == targetHeight) {
    for (int32_t row = 0; row < targetHeight; ++row)
      std::memcpy(target + int64_t(row) * targetPitch, source + int64_t(row) * sourcePitch, size_t(targetWidth));
    return;
  }
  const int32_t sx = ((sourceWidth - 1) * 32768) / targetWidth;
  const int32_t sy = ((sourceHeight - 1) * 32768) / targetHeight;
  // A one-sample-wide or one-row source reuses the sample itself.
  const int32_t right = sourceWidth > 1 ? 1 : 0;
  const int32_t down = sourceHeight > 1 ? sourcePitch : 0;
  int32_t fy = 0;
  for (int32_t i = 0; i < targetHeight; ++i, fy += sy) {
    const uint8_t* row0 = source + int64_t(fy >> 15) * sourcePitch;
    const RowStep step{row0, row0 + down, fy & 32767, sx, right};
    uint8_t* dst = target + int64_t(i) * targetPitch;
    const int32_t done = wide && right ? ResizeColumnsWide(step, dst, 0, targetWidth, sourceWidth) : 0;
    ResizeColumns(step, dst, done, targetWidth);
  }
}

}  // namespace

void ResizePlaneBilinear(const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth, int32_t sourceHeight,
                         uint8_t* target, int32_t targetPitch, int32_t targetWidth, int32_t targetHeight) {
  static const bool wide = HaveAvx2();
  Resize(source, sourcePitch, sourceWidth, sourceHeight, target, targetPitch, targetWidth, targetHeight, wide);
}

void ResizePlaneBilinearPortable(const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth,
                                 int32_t sourceHeight, uint8_t* target, int32_t targetPitch, int32_t targetWidth,
                                 int32_t targetHeight) {
  Resize(source, sourcePitch, sourceWidth, sourceHeight, target, targetPitch, targetWidth, targetHeight, false);
}

}  // namespace tovik
