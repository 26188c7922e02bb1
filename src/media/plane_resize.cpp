#include "media/plane_resize.h"

#include <immintrin.h>

#include <cstring>
#include <vector>

#include "media/sample_position.h"

namespace tovik {
namespace {

// One output row: row0 and row1 are the source rows above and below, y the
// fraction between them (15 fractional bits); columns holds each output
// column's source position.
struct RowStep {
  const uint8_t* row0;
  const uint8_t* row1;
  int32_t y;
  const int32_t* columns;
  int32_t sourceWidth;
};

void ResizeColumns(const RowStep& s, uint8_t* dst, int32_t from, int32_t to) {
  for (int32_t j = from; j < to; ++j) {
    const int32_t fx = s.columns[j];
    const int32_t x = fx & 32767;
    const int32_t c = fx >> 15;
    const int32_t right = c + 1 < s.sourceWidth ? 1 : 0;
    const int32_t wRight = (x * (32768 - s.y)) >> 15;
    const int32_t wLeft = 32768 - s.y - wRight;
    const int32_t wLowRight = (s.y * x) >> 15;
    const int32_t wLowLeft = s.y - wLowRight;
    dst[j] = static_cast<uint8_t>((wLeft * s.row0[c] + wRight * s.row0[c + right] + wLowLeft * s.row1[c] +
                                   wLowRight * s.row1[c + right]) >>
                                  15);
  }
}

// Four output columns whose samples all lie in one 16-byte load of each row:
// byte masks that pick (left, right) sample pairs and the left sample twice.
struct ColumnGroup {
  int32_t first;  // the source column the loads start at
  __m128i pairs, lefts;
  __m128i fractions;  // x of each column, 32-bit
};

// The groups of a row's first columns, while they fit their loads inside the
// row; the columns after the last group are left to the sample loop.
std::vector<ColumnGroup> ColumnGroups(const std::vector<int32_t>& columns, int32_t sourceWidth, int32_t targetWidth) {
  std::vector<ColumnGroup> groups;
  for (int32_t j = 0; j + 4 <= targetWidth; j += 4) {
    const int32_t first = columns[j] >> 15;
    const int32_t last = columns[j + 3] >> 15;
    if (last + 1 - first > 15 || first + 16 > sourceWidth) break;
    alignas(16) int8_t pairs[16], lefts[16];
    alignas(16) int32_t fractions[4];
    for (int k = 0; k < 4; ++k) {
      const int32_t fx = columns[j + k];
      const int8_t offset = static_cast<int8_t>((fx >> 15) - first);
      pairs[4 * k] = offset;
      pairs[4 * k + 2] = static_cast<int8_t>(offset + 1);
      lefts[4 * k] = lefts[4 * k + 2] = offset;
      pairs[4 * k + 1] = pairs[4 * k + 3] = lefts[4 * k + 1] = lefts[4 * k + 3] = -128;  // zero bytes
      fractions[k] = fx & 32767;
    }
    groups.push_back({first, _mm_load_si128(reinterpret_cast<const __m128i*>(pairs)),
                      _mm_load_si128(reinterpret_cast<const __m128i*>(lefts)),
                      _mm_load_si128(reinterpret_cast<const __m128i*>(fractions))});
  }
  return groups;
}

// The sample loop's sum rewritten so that every factor fits 16-bit lanes
// (a weight of 32768 does not): with a, b the upper and c, d the lower pair,
// wLeft a + wRight b + wLowLeft c + wLowRight d
//   = 32768 a + y (c - a) + wRight (b - a) + wLowRight (d - c).
__attribute__((target("sse4.1"))) void ResizeGroups(const RowStep& s, const std::vector<ColumnGroup>& groups,
                                                    uint8_t* dst) {
  const __m128i above = _mm_set1_epi32(32768 - s.y), y = _mm_set1_epi32(s.y);
  const __m128i yLanes = _mm_set1_epi32(s.y & 0xFFFF);  // y in the even 16-bit lanes
  for (size_t g = 0; g < groups.size(); ++g) {
    const ColumnGroup& group = groups[g];
    const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.row0 + group.first));
    const __m128i bottom = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.row1 + group.first));
    const __m128i ab = _mm_shuffle_epi8(top, group.pairs);      // a, b per column
    const __m128i cd = _mm_shuffle_epi8(bottom, group.pairs);   // c, d
    const __m128i aa = _mm_shuffle_epi8(top, group.lefts);      // a, a
    const __m128i cc = _mm_shuffle_epi8(bottom, group.lefts);   // c, c
    const __m128i cbLessA = _mm_sub_epi16(_mm_blend_epi16(cd, ab, 0xAA), aa);  // c - a, b - a
    const __m128i dLessC = _mm_sub_epi16(cd, cc);                                // 0, d - c
    const __m128i wRight = _mm_srli_epi32(_mm_mullo_epi32(group.fractions, above), 15);
    const __m128i wLowRight = _mm_srli_epi32(_mm_mullo_epi32(group.fractions, y), 15);
    __m128i sum = _mm_madd_epi16(cbLessA, _mm_or_si128(yLanes, _mm_slli_epi32(wRight, 16)));
    sum = _mm_add_epi32(sum, _mm_madd_epi16(dLessC, _mm_slli_epi32(wLowRight, 16)));
    sum = _mm_add_epi32(sum, _mm_slli_epi32(_mm_and_si128(aa, _mm_set1_epi32(0xFF)), 15));
    sum = _mm_srai_epi32(sum, 15);
    const __m128i words = _mm_packs_epi32(sum, sum);
    const int32_t four = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(dst + 4 * g, &four, 4);
  }
}

bool HaveSse41() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse4.1");
}

void Resize(const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth, int32_t sourceHeight, uint8_t* target,
            int32_t targetPitch, int32_t targetWidth, int32_t targetHeight, bool packed) {
  if (sourceWidth == targetWidth && sourceHeight == targetHeight) {
    for (int32_t row = 0; row < targetHeight; ++row)
      std::memcpy(target + int64_t(row) * targetPitch, source + int64_t(row) * sourcePitch, size_t(targetWidth));
    return;
  }
  std::vector<int32_t> columns(static_cast<size_t>(targetWidth));
  for (int32_t j = 0; j < targetWidth; ++j) columns[j] = CentredSamplePosition(j, sourceWidth, targetWidth);
  const std::vector<ColumnGroup> groups = packed && sourceWidth > 1 ? ColumnGroups(columns, sourceWidth, targetWidth)
                                                                    : std::vector<ColumnGroup>{};
  for (int32_t i = 0; i < targetHeight; ++i) {
    const int32_t fy = CentredSamplePosition(i, sourceHeight, targetHeight);
    const uint8_t* row0 = source + int64_t(fy >> 15) * sourcePitch;
    // The last row (and a one-row source) has no row below: its weight is 0 there.
    const uint8_t* row1 = (fy >> 15) + 1 < sourceHeight ? row0 + sourcePitch : row0;
    const RowStep step{row0, row1, fy & 32767, columns.data(), sourceWidth};
    uint8_t* dst = target + int64_t(i) * targetPitch;
    if (!groups.empty()) ResizeGroups(step, groups, dst);
    ResizeColumns(step, dst, 4 * static_cast<int32_t>(groups.size()), targetWidth);
  }
}

}  // namespace

void ResizePlaneBilinear(const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth, int32_t sourceHeight,
                         uint8_t* target, int32_t targetPitch, int32_t targetWidth, int32_t targetHeight) {
  static const bool packed = HaveSse41();
  Resize(source, sourcePitch, sourceWidth, sourceHeight, target, targetPitch, targetWidth, targetHeight, packed);
}

void ResizePlaneBilinearPortable(const uint8_t* source, int32_t sourcePitch, int32_t sourceWidth,
                                 int32_t sourceHeight, uint8_t* target, int32_t targetPitch, int32_t targetWidth,
                                 int32_t targetHeight) {
  Resize(source, sourcePitch, sourceWidth, sourceHeight, target, targetPitch, targetWidth, targetHeight, false);
}

}  // namespace tovik
