/*
 * Resamples one 8-bit plane along a PlaneFit. The constructor precomputes taps for every output
 * column and every active row, plus the span of source columns that any column tap reads. Run
 * fills the rows outside the active range and resamples each active row in two passes: a vertical
 * blend of up to four source rows into a scratch line, then a horizontal weighting per output
 * column.
 */
#include "convert/plane_resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tovik {
namespace {

// Weights of 1.0 with 16 and with 15 fractional bits.
constexpr int32_t kOne16 = 1 << 16;
constexpr int32_t kOne15 = 1 << 15;

// The cubic B-spline kernel (1/6)((x+2)^3 - 4(x+1)^3 + 6x^3 - 4(x-1)^3), each
// power counted only where its base is positive; used for -2 <= x < 2.
double CubicBSpline(double x) {
  auto cube = [](double base) { return base > 0 ? base * base * base : 0.0; };
  return (cube(x + 2) - 4 * cube(x + 1) + 6 * cube(x) - 4 * cube(x - 1)) / 6;
}

// The kernel sampled every 1/32768 from x = -2, in units of 1/65536.
int32_t CubicWeight(int32_t sampleIndex) {
  // Index 0 is x = -2 and index 131072 is x = 2. For example, index 65536 (x = 0) gives 2/3 of
  // 65536, which rounds to 43691.
  return static_cast<int32_t>(std::lround(CubicBSpline(-2.0 + sampleIndex / 32768.0) * kOne16));
}

// Taps for a 16.16 position measured from `origin` in a line of `count` samples.
ResampleTaps MakeTaps(ScaleKernel kernel, int64_t position, int32_t origin, int32_t count) {
  ResampleTaps taps;
  taps.kernel = kernel;
  // Indices beyond the line repeat its first or last sample; with origin 0, a whole part of -1
  // gives index 0.
  auto clamped = [&](int64_t i) { return static_cast<int32_t>(std::clamp<int64_t>(origin + i, 0, count - 1)); };
  const int64_t whole = position >> 16;
  const int32_t fraction = static_cast<int32_t>(position & 0xFFFF);
  switch (kernel) {
    case ScaleKernel::Nearest:
      // Rounds to the nearest sample: a fraction of 0x8000 or more picks the next one.
      taps.index[0] = clamped((position + 0x8000) >> 16);
      taps.weight[0] = 1;
      break;
    case ScaleKernel::Bilinear16:
    case ScaleKernel::Bilinear15: {
      const int32_t shift = kernel == ScaleKernel::Bilinear16 ? 0 : 1;
      taps.index[0] = clamped(whole);
      taps.index[1] = clamped(whole + 1);
      // Bilinear15 halves the weights so they sum to 32768. A fraction of 0x4000 gives 24576 and
      // 8192, against 49152 and 16384 for Bilinear16.
      taps.weight[1] = fraction >> shift;
      taps.weight[0] = (kOne16 >> shift) - taps.weight[1];
      break;
    }
    case ScaleKernel::CubicBSpline:
      // Tap m (-1 .. 2) lies at distance fraction - m.
      for (int32_t m = -1; m <= 2; ++m) {
        taps.index[m + 1] = clamped(whole + m);
        // Index (fraction >> 1) + (2 - m) * 32768 is x = fraction/65536 - m. At fraction 0 the
        // four weights come out as 10923, 43691, 10923 and 0.
        taps.weight[m + 1] = CubicWeight((fraction >> 1) + (2 - m) * 32768);
      }
      break;
  }
  return taps;
}

int32_t TapCount(ScaleKernel kernel) {
  switch (kernel) {
    case ScaleKernel::Nearest: return 1;
    case ScaleKernel::CubicBSpline: return 4;
    default: return 2;
  }
}

uint8_t Clip(int64_t value) { return static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255)); }

// out[x] = (s0[x] (32768 - w1) + s1[x] w1 + 16384) >> 15 for x in [from, to).
void BlendRows15(const uint8_t* s0, const uint8_t* s1, int32_t w1, int32_t from, int32_t to, uint8_t* out) {
  if (w1 == 0) {  // on a source row (and 32768 would not fit a 16-bit weight)
    std::memcpy(out + from, s0 + from, to - from);
    return;
  }
  const int32_t w0 = kOne15 - w1;
  int32_t x = from;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  // Weights alternate w0 and w1 so that madd over interleaved s0/s1 samples yields s0*w0 + s1*w1
  // per pixel in 32 bits. A nonzero w1 keeps w0 at most 32767, so it fits int16.
  const __m128i weights = _mm_setr_epi16(int16_t(w0), int16_t(w1), int16_t(w0), int16_t(w1), int16_t(w0),
                                         int16_t(w1), int16_t(w0), int16_t(w1));
  const __m128i rounding = _mm_set1_epi32(kOne15 / 2);
  for (; x + 8 <= to; x += 8) {
    const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s0 + x)), zero);
    const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s1 + x)), zero);
    const __m128i lo = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights), rounding), 15);
    const __m128i hi = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights), rounding), 15);
    // Each result is a weighted average of bytes and so at most 255; both packs only narrow it,
    // and eight bytes are stored.
    const __m128i words = _mm_packs_epi32(lo, hi);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(words, words));
  }
#endif
  for (; x < to; ++x) out[x] = static_cast<uint8_t>((s0[x] * w0 + s1[x] * w1 + kOne15 / 2) >> 15);
}

}  // namespace

PlaneResampler::PlaneResampler(const PlaneFit& fit, ScaleKernel kernel, uint8_t fill) : fit_(fit), fill_(fill) {
  columns_.resize(fit.nDestWidth);
  // Cubic keeps a second, Bilinear16 set of column taps for rows near the top or bottom edge.
  if (kernel == ScaleKernel::CubicBSpline) bilinearColumns_.resize(fit.nDestWidth);
  for (int32_t c = 0; c < fit.nDestWidth; ++c) {
    const int64_t position = fit.nX0 + int64_t{c} * fit.nXStep;
    columns_[c] = MakeTaps(kernel, position, fit.nSourceLeft, fit.nPlaneWidth);
    if (kernel == ScaleKernel::CubicBSpline)
      bilinearColumns_[c] = MakeTaps(ScaleKernel::Bilinear16, position, fit.nSourceLeft, fit.nPlaneWidth);
  }
  // Frame sizes stay far below 65536 samples (kMaxFrameDimension).
  if (kernel == ScaleKernel::Bilinear15)
    for (const ResampleTaps& t : columns_)
      pairColumns_.push_back({uint16_t(t.index[0]), uint16_t(t.index[1]), uint16_t(t.weight[0]), uint16_t(t.weight[1])});
  // The span starts inverted and widens over every tap of both sets, so the vertical pass computes
  // only columns some output column reads.
  firstColumn_ = fit.nPlaneWidth - 1;
  lastColumn_ = 0;
  for (const auto* set : {&columns_, &bilinearColumns_})
    for (const ResampleTaps& taps : *set)
      for (int32_t t = 0; t < TapCount(taps.kernel); ++t) {
        firstColumn_ = std::min(firstColumn_, taps.index[t]);
        lastColumn_ = std::max(lastColumn_, taps.index[t]);
      }

  for (int32_t r = fit.nFirstRow; r < fit.nEndRow; ++r) {
    const int64_t position = int64_t{r - fit.nRowOrigin} * fit.nYStep;
    const int64_t sourceRow = fit.nSourceTop + (position >> 16);
    // The cubic kernel needs a row above and two below.
    const bool nearEdge = sourceRow < 1 || sourceRow > fit.nPlaneHeight - 3;
    // Source row 0 and the last two rows fall back to Bilinear16 under a cubic filter; ResampleRow
    // then uses bilinearColumns_ for the horizontal pass too.
    const ScaleKernel rowKernel = kernel == ScaleKernel::CubicBSpline && nearEdge ? ScaleKernel::Bilinear16 : kernel;
    rows_.push_back(MakeTaps(rowKernel, position, fit.nSourceTop, fit.nPlaneHeight));
  }
  vertical_.resize(fit.nPlaneWidth);
  verticalBytes_.resize(fit.nPlaneWidth);
}

void PlaneResampler::Run(const uint8_t* src, uint8_t* dst) {
  const int64_t width = fit_.nDestWidth;
  uint8_t* out = dst;
  // Fills the nFirstRow rows before the active ones and the rows from nEndRow to nDestHeight after
  // them; dst must hold nDestWidth x nDestHeight bytes.
  const int64_t before = int64_t{fit_.nFirstRow} * width;
  std::memset(out, fill_, before);
  out += before;
  for (const ResampleTaps& row : rows_) {
    ResampleRow(src, row, out);
    out += width;
  }
  std::memset(out, fill_, (fit_.nDestHeight - fit_.nEndRow) * width);
}

void PlaneResampler::ResampleRow(const uint8_t* src, const ResampleTaps& row, uint8_t* out) {
  const int64_t stride = fit_.nPlaneWidth;
  auto sourceRow = [&](int32_t t) { return src + row.index[t] * stride; };
  const int32_t from = firstColumn_, to = lastColumn_ + 1;
  int32_t* v = vertical_.data();
  switch (row.kernel) {
    case ScaleKernel::Nearest: {
      const uint8_t* s = sourceRow(0);
      // Nearest needs no scratch line: one source row, and one column index for each output
      // sample.
      for (size_t c = 0; c < columns_.size(); ++c) out[c] = s[columns_[c].index[0]];
      return;
    }
    case ScaleKernel::Bilinear15: {
      // Both passes round back to 8 bits, as packed 16-bit arithmetic does.
      uint8_t* blended = verticalBytes_.data();
      BlendRows15(sourceRow(0), sourceRow(1), row.weight[1], from, to, blended);
      const size_t count = pairColumns_.size();
      const PairColumn* columns = pairColumns_.data();
      for (size_t c = 0; c < count; ++c) {
        const PairColumn t = columns[c];
        // The weights sum to 32768 and the blended values are bytes, so each result stays within
        // 0..255 without clipping.
        out[c] = static_cast<uint8_t>((blended[t.index0] * t.weight0 + blended[t.index1] * t.weight1 + kOne15 / 2) >> 15);
      }
      return;
    }
    case ScaleKernel::Bilinear16: {
      // The vertical pass keeps 8 fractional bits.
      const uint8_t *s0 = sourceRow(0), *s1 = sourceRow(1);
      const int32_t w0 = row.weight[0], w1 = row.weight[1];
      // A byte times weights summing to 65536, shifted right by 8, leaves at most 65280 in each
      // scratch value.
      for (int32_t x = from; x < to; ++x) v[x] = (s0[x] * w0 + s1[x] * w1 + 128) >> 8;
      const auto& columns = bilinearColumns_.empty() ? columns_ : bilinearColumns_;
      for (size_t c = 0; c < columns.size(); ++c) {
        const ResampleTaps& t = columns[c];
        // The two 16-bit weight scales less the 8 bits already dropped leave 24 to remove. With
        // all samples at 200, v = 51200 and the output is 200.
        out[c] = Clip((int64_t{v[t.index[0]]} * t.weight[0] + int64_t{v[t.index[1]]} * t.weight[1] + (1 << 23)) >> 24);
      }
      return;
    }
    case ScaleKernel::CubicBSpline: {
      const uint8_t *s0 = sourceRow(0), *s1 = sourceRow(1), *s2 = sourceRow(2), *s3 = sourceRow(3);
      const int32_t w0 = row.weight[0], w1 = row.weight[1], w2 = row.weight[2], w3 = row.weight[3];
      // The four weighted scratch values are summed, and Clip keeps the result within 0..255
      // whatever the rounded weights add up to.
      for (int32_t x = from; x < to; ++x) v[x] = (s0[x] * w0 + s1[x] * w1 + s2[x] * w2 + s3[x] * w3 + 128) >> 8;
      for (size_t c = 0; c < columns_.size(); ++c) {
        const ResampleTaps& t = columns_[c];
        int64_t sum = 1 << 23;
        for (int k = 0; k < 4; ++k) sum += int64_t{v[t.index[k]]} * t.weight[k];
        out[c] = Clip(sum >> 24);
      }
      return;
    }
  }
}

}  // namespace tovik
