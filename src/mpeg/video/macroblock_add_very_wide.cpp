// A macroblock's reconstruction on 512-bit vectors: prediction plus residual
// of two luma rows (four blocks' rows side by side) or four chroma rows per
// step, with the saturating 16-bit addition and the clamp to 0..255 of the
// 128-bit form. Built for AVX-512 (F, BW, VL); runs only where
// HaveVeryWideVectors().
#pragma GCC target("avx512f,avx512bw,avx512vl")
#include "mpeg/video/very_wide_intrinsics.h"

#include "mpeg/video/macroblock_transform.h"

namespace tovik {

namespace {

inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m256i Load256(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// Prediction (32 samples) plus residual (32 values), clamped to 0..255.
inline __m256i Reconstructed(__m256i prediction, __m512i residual) {
  const __m512i sum = _mm512_adds_epi16(_mm512_cvtepu8_epi16(prediction), residual);
  return _mm512_cvtusepi16_epi8(_mm512_max_epi16(sum, _mm512_setzero_si512()));
}

// Rows row and row + 1 of the 16 x 16 luma, whose left and right halves are
// the rows of blocks `left` and `right`.
inline void LumaRows(const int16_t* left, const int16_t* right, const uint8_t* prediction, uint8_t* dst,
                     int stride) {
  // [left row, right row, left next row, right next row], as the samples lie.
  const __m512i order = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
  const __m512i residual =
      _mm512_permutex2var_epi64(_mm512_castsi256_si512(Load256(left)), order, _mm512_castsi256_si512(Load256(right)));
  const __m256i samples =
      _mm256_inserti128_si256(_mm256_castsi128_si256(Load16(prediction)), Load16(prediction + stride), 1);
  const __m256i out = Reconstructed(samples, residual);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(out));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + stride), _mm256_extracti128_si256(out, 1));
}

// Four rows of an 8 x 8 chroma block from `row` on.
inline void ChromaRows(const int16_t* residual, const uint8_t* prediction, uint8_t* dst, int stride) {
  auto pair = [&](int row) {
    return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(Load8(prediction + row * stride)),
                                         reinterpret_cast<const double*>(prediction + (row + 1) * stride)));
  };
  const __m256i samples = _mm256_inserti128_si256(_mm256_castsi128_si256(pair(0)), pair(2), 1);
  const __m256i out = Reconstructed(samples, _mm512_loadu_si512(residual));
  const __m128d low = _mm_castsi128_pd(_mm256_castsi256_si128(out));
  const __m128d high = _mm_castsi128_pd(_mm256_extracti128_si256(out, 1));
  _mm_storel_pd(reinterpret_cast<double*>(dst), low);
  _mm_storeh_pd(reinterpret_cast<double*>(dst + stride), low);
  _mm_storel_pd(reinterpret_cast<double*>(dst + 2 * stride), high);
  _mm_storeh_pd(reinterpret_cast<double*>(dst + 3 * stride), high);
}

}  // namespace

void AddMacroblockVeryWide(const int16_t* const residual[6], const uint8_t* const prediction[3],
                           uint8_t* const dst[3], int stride) {
  for (int row = 0; row < 16; row += 2) {
    const int band = row < 8 ? 0 : 2, blockRow = 8 * (row & 7);
    LumaRows(residual[band] + blockRow, residual[band + 1] + blockRow, prediction[0] + row * stride,
             dst[0] + row * stride, stride);
  }
  const int chromaStride = stride / 2;
  for (int c = 1; c < 3; ++c)
    for (int row = 0; row < 8; row += 4)
      ChromaRows(residual[3 + c] + 8 * row, prediction[c] + row * chromaStride, dst[c] + row * chromaStride,
                 chromaStride);
}

}  // namespace tovik
