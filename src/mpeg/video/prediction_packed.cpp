// Macroblock prediction on 128-bit vectors (SSE2): a luma row per register,
// and a row of Cb beside the same row of Cr (the two share vector and
// stride). Each row of a vertical half-pel step is loaded once, as the lower
// neighbours of one row are the samples of the next; the backward prediction
// is averaged into the forward one as it is made.
#include <emmintrin.h>

#include "mpeg/video/macroblock.h"
#include "mpeg/video/prediction.h"
#include "mpeg/video/video_state.h"

namespace tovik {

namespace {

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// (a + b + c + d + 2) >> 2 from byte averages: with t1 = avg(a, b) and
// t2 = avg(c, d), avg(t1, t2) is one too high exactly when a + b or c + d was
// odd and t1 + t2 is odd.
inline __m128i CentreOfFour(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i t1 = _mm_avg_epu8(a, b), t2 = _mm_avg_epu8(c, d);
  const __m128i odd = _mm_or_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d));
  const __m128i correction = _mm_and_si128(_mm_and_si128(odd, _mm_xor_si128(t1, t2)), _mm_set1_epi8(1));
  return _mm_sub_epi8(_mm_avg_epu8(t1, t2), correction);
}

// `rows` rows of half-pel samples; load(row, dx) gives a row's samples
// (dx 1: one to the right), store(row, samples) puts them out. The right
// and lower neighbours are read only for the half-pel steps that use them.
template <int kHx, int kHy, typename Load, typename Store>
[[gnu::always_inline]] inline void HalfPelRows(int rows, Load load, Store store) {
  if constexpr (kHy) {
    __m128i a = load(0, 0), b = kHx ? load(0, 1) : a;
    for (int row = 0; row < rows; ++row) {
      const __m128i c = load(row + 1, 0), d = kHx ? load(row + 1, 1) : c;
      store(row, kHx ? CentreOfFour(a, b, c, d) : _mm_avg_epu8(a, c));
      a = c;
      b = d;
    }
  } else {
    for (int row = 0; row < rows; ++row) store(row, kHx ? _mm_avg_epu8(load(row, 0), load(row, 1)) : load(row, 0));
  }
}

template <int kHx, int kHy, bool kAverage>
void LumaRows(uint8_t* dst, const uint8_t* ref, int stride) {
  HalfPelRows<kHx, kHy>(
      16, [&](int row, int dx) { return Load16(ref + row * stride + dx); },
      [&](int row, __m128i samples) {
        __m128i* out = reinterpret_cast<__m128i*>(dst + row * stride);
        if (kAverage) samples = _mm_avg_epu8(samples, _mm_loadu_si128(out));
        _mm_storeu_si128(out, samples);
      });
}

// Cb in the low half of each register, Cr in the high half.
template <int kHx, int kHy, bool kAverage>
void ChromaRows(uint8_t* cb, uint8_t* cr, const uint8_t* refCb, const uint8_t* refCr, int stride) {
  HalfPelRows<kHx, kHy>(
      8,
      [&](int row, int dx) {
        const size_t at = size_t(row) * stride + dx;
        return _mm_unpacklo_epi64(Load8(refCb + at), Load8(refCr + at));
      },
      [&](int row, __m128i samples) {
        double* outCb = reinterpret_cast<double*>(cb + row * stride);
        double* outCr = reinterpret_cast<double*>(cr + row * stride);
        if (kAverage) {
          const __m128d both = _mm_loadh_pd(_mm_load_sd(outCb), outCr);
          samples = _mm_avg_epu8(samples, _mm_castpd_si128(both));
        }
        _mm_storel_pd(outCb, _mm_castsi128_pd(samples));
        _mm_storeh_pd(outCr, _mm_castsi128_pd(samples));
      });
}

using LumaForm = void (*)(uint8_t*, const uint8_t*, int);
using ChromaForm = void (*)(uint8_t*, uint8_t*, const uint8_t*, const uint8_t*, int);
// By [averaging][2 hx + hy].
constexpr LumaForm kLumaForms[2][4] = {
    {LumaRows<0, 0, false>, LumaRows<0, 1, false>, LumaRows<1, 0, false>, LumaRows<1, 1, false>},
    {LumaRows<0, 0, true>, LumaRows<0, 1, true>, LumaRows<1, 0, true>, LumaRows<1, 1, true>}};
constexpr ChromaForm kChromaForms[2][4] = {
    {ChromaRows<0, 0, false>, ChromaRows<0, 1, false>, ChromaRows<1, 0, false>, ChromaRows<1, 1, false>},
    {ChromaRows<0, 0, true>, ChromaRows<0, 1, true>, ChromaRows<1, 0, true>, ChromaRows<1, 1, true>}};

void Fill(uint8_t* const pred[3], size_t luma, size_t chroma, int stride) {
  const __m128i grey = _mm_set1_epi8(char(128));
  for (int row = 0; row < 16; ++row)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pred[kLuma] + luma + row * stride), grey);
  const int chromaStride = stride / 2;
  for (int row = 0; row < 8; ++row) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(pred[kCb] + chroma + row * chromaStride), grey);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(pred[kCr] + chroma + row * chromaStride), grey);
  }
}

}  // namespace

void PredictMacroblockPacked(uint8_t* const pred[3], const uint8_t* const forwardRef[3],
                             const uint8_t* const backwardRef[3], int stride, int x, int y,
                             const MacroblockPrediction& mb) {
  const int chromaStride = stride / 2;
  const size_t luma = size_t(y) * stride + x, chroma = size_t(y / 2) * chromaStride + x / 2;
  if (mb.nType & kMbIntra) {
    Fill(pred, luma, chroma, stride);
    return;
  }
  auto predict = [&](const uint8_t* const ref[3], const int v[2], bool average) {
    kLumaForms[average][2 * (v[0] & 1) + (v[1] & 1)](
        pred[kLuma] + luma, ref[kLuma] + luma + (v[1] >> 1) * stride + (v[0] >> 1), stride);
    // Chroma vectors: the luma vector halved toward zero.
    const int cx = v[0] / 2, cy = v[1] / 2;
    const size_t at = chroma + (cy >> 1) * chromaStride + (cx >> 1);
    kChromaForms[average][2 * (cx & 1) + (cy & 1)](pred[kCb] + chroma, pred[kCr] + chroma,
                                                    ref[kCb] + at, ref[kCr] + at, chromaStride);
  };
  const bool forward = (mb.nType & kMbForward) || mb.bPPicture;
  if (forward) predict(forwardRef, mb.forward, false);
  if (mb.nType & kMbBackward) predict(backwardRef, mb.backward, forward);
}

}  // namespace tovik
