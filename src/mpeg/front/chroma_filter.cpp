#include "mpeg/front/chroma_filter.h"

#include <algorithm>
#include <array>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tovik {
namespace {

// Every filter here has at most 12 taps; each tap is a sample sequence and a
// weight, and out[i] = clip((sum of weight * tap[i] + 256) >> 9).
constexpr int kMaxTaps = 12;

struct TapSet {
  std::array<const uint8_t*, kMaxTaps> samples{};
  std::array<int16_t, kMaxTaps> weights{};
  int count = 0;

  void Add(const uint8_t* sequence, int16_t weight) {
    samples[count] = sequence;
    weights[count] = weight;
    ++count;
  }
};

inline uint8_t Clip(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

void ApplyTapsScalar(const TapSet& taps, int32_t from, int32_t to, uint8_t* out) {
  for (int32_t i = from; i < to; ++i) {
    int32_t sum = 256;
    for (int t = 0; t < taps.count; ++t) sum += taps.weights[t] * taps.samples[t][i];
    out[i] = Clip(sum >> 9);
  }
}

#ifdef __SSE2__
// Eight outputs at a time.
int32_t ApplyTapsSse2(const TapSet& taps, int32_t n, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i rounding = _mm_set1_epi32(256);
  // Taps in pairs through pmaddwd on interleaved words; an odd count pairs
  // the last tap with a zero weight (and reads its samples twice).
  constexpr int kMaxPairs = (kMaxTaps + 1) / 2;
  const uint8_t* first[kMaxPairs];
  const uint8_t* second[kMaxPairs];
  __m128i weights[kMaxPairs];
  const int pairs = (taps.count + 1) / 2;
  for (int p = 0; p < pairs; ++p) {
    const int t = 2 * p;
    const bool full = t + 1 < taps.count;
    first[p] = taps.samples[t];
    second[p] = full ? taps.samples[t + 1] : taps.samples[t];
    const int16_t a = taps.weights[t], b = full ? taps.weights[t + 1] : 0;
    weights[p] = _mm_setr_epi16(a, b, a, b, a, b, a, b);
  }
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i lo = rounding, hi = rounding;
    for (int p = 0; p < pairs; ++p) {
      const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first[p] + i)), zero);
      const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(second[p] + i)), zero);
      lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), weights[p]));
      hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), weights[p]));
    }
    const __m128i words = _mm_packs_epi32(_mm_srai_epi32(lo, 9), _mm_srai_epi32(hi, 9));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
  }
  return i;
}
#endif

void ApplyTaps(const TapSet& taps, int32_t n, uint8_t* out) {
  int32_t done = 0;
#ifdef __SSE2__
  done = ApplyTapsSse2(taps, n, out);
#endif
  ApplyTapsScalar(taps, done, n, out);
}

// Half-sample 12-tap filter: weights of inputs 2k-5 ... 2k+6.
constexpr std::array<int16_t, 12> kHalfSampleWeights = {5, 11, -21, -37, 70, 228, 228, 70, -37, -21, 11, 5};
// Centred 11-tap filter: weights of inputs 2k-5 ... 2k+5 (zero on even offsets
// other than the centre).
constexpr std::array<int16_t, 11> kCentredWeights = {22, 0, -52, 0, 159, 256, 159, 0, -52, 0, 22};
// Interlaced fields: weights of top-field rows t[2m-5] ... t[2m+6]; the bottom
// field uses them mirrored, on b[2m+6] ... b[2m-5].
constexpr std::array<int16_t, 12> kFieldWeights = {8, 5, -30, -18, 113, 242, 192, 35, -38, -10, 11, -2};

// Reach of the filters beyond an output's own pair of inputs, in input pairs.
constexpr int32_t kPairMargin = 3;

inline int32_t ClampIndex(int32_t i, int32_t count) { return std::clamp(i, 0, count - 1); }

// even[p] = x[2 (p - margin)] and odd[p] = x[2 (p - margin) + 1] for p in
// [0, span), indices clamped into the row.
void SplitEvenOdd(const uint8_t* x, int32_t width, int32_t span, uint8_t* even, uint8_t* odd) {
  // Pairs lying wholly inside the row need no clamping.
  const int32_t innerEnd = std::min(span, width / 2 + kPairMargin);
  int32_t p = 0;
  for (; p < std::min(kPairMargin, span); ++p) {
    even[p] = x[ClampIndex(2 * (p - kPairMargin), width)];
    odd[p] = x[ClampIndex(2 * (p - kPairMargin) + 1, width)];
  }
#ifdef __SSE2__
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  for (; p + 16 <= innerEnd; p += 16) {
    const uint8_t* pair = x + 2 * (p - kPairMargin);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair + 16));
    const __m128i evens = _mm_packus_epi16(_mm_and_si128(a, lowBytes), _mm_and_si128(b, lowBytes));
    const __m128i odds = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(even + p), evens);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(odd + p), odds);
  }
#endif
  for (; p < innerEnd; ++p) {
    even[p] = x[2 * (p - kPairMargin)];
    odd[p] = x[2 * (p - kPairMargin) + 1];
  }
  for (; p < span; ++p) {
    even[p] = x[ClampIndex(2 * (p - kPairMargin), width)];
    odd[p] = x[ClampIndex(2 * (p - kPairMargin) + 1, width)];
  }
}

}  // namespace

void HalveChromaWidth(const uint8_t* src, int32_t width, int32_t height, ChromaSiting siting, uint8_t* dst) {
  const int32_t half = width / 2;
  if (half <= 0) return;
  // Input 2i+j with j even is even[i + j/2], with j odd odd[i + (j-1)/2]; the
  // sequences carry the clamped edge samples beyond both ends of the row.
  const int32_t span = half + 2 * kPairMargin + 1;
  std::vector<uint8_t> even(span), odd(span);
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* x = src + static_cast<int64_t>(row) * width;
    SplitEvenOdd(x, width, span, even.data(), odd.data());
    TapSet taps;
    if (siting == ChromaSiting::Mpeg2) {
      for (int j = -5; j <= 5; ++j) {
        const int16_t weight = kCentredWeights[j + 5];
        if (weight == 0) continue;
        const int32_t shift = (j >= 0 ? j : j - 1) / 2;  // floor(j / 2)
        taps.Add((j % 2 == 0 ? even.data() : odd.data()) + kPairMargin + shift, weight);
      }
    } else {
      for (int j = -5; j <= 6; ++j) {
        const int32_t shift = (j >= 0 ? j : j - 1) / 2;
        taps.Add((j % 2 == 0 ? even.data() : odd.data()) + kPairMargin + shift, kHalfSampleWeights[j + 5]);
      }
    }
    ApplyTaps(taps, half, dst + static_cast<int64_t>(row) * half);
  }
}

void HalveChromaHeight(const uint8_t* src, int32_t width, int32_t height, ChromaFieldMode mode, uint8_t* dst) {
  const int32_t outRows = height / 2;
  auto row = [&](int32_t r) { return src + static_cast<int64_t>(r) * width; };
  for (int32_t k = 0; k < outRows; ++k) {
    TapSet taps;
    if (mode == ChromaFieldMode::Progressive) {
      for (int j = -5; j <= 6; ++j) taps.Add(row(ClampIndex(2 * k + j, height)), kHalfSampleWeights[j + 5]);
    } else if (k % 2 == 0) {
      // Top field: t[i] = x[2i], ceil(height / 2) rows.
      const int32_t fieldRows = (height + 1) / 2;
      for (int j = -5; j <= 6; ++j) taps.Add(row(2 * ClampIndex(k + j, fieldRows)), kFieldWeights[j + 5]);
    } else {
      // Bottom field: b[i] = x[2i + 1]; output 2m + 1 weighs b[2m + 6 - n] by
      // the n-th weight.
      const int32_t fieldRows = height / 2;
      const int32_t m2 = k - 1;
      for (int n = 0; n < 12; ++n) taps.Add(row(2 * ClampIndex(m2 + 6 - n, fieldRows) + 1), kFieldWeights[n]);
    }
    ApplyTaps(taps, width, dst + static_cast<int64_t>(k) * width);
  }
}

void FilterChromaTo420(const uint8_t* src, int32_t width, int32_t height, ChromaSiting siting,
                       ChromaFieldMode mode, uint8_t* scratch, uint8_t* dst) {
  HalveChromaWidth(src, width, height, siting, scratch);
  HalveChromaHeight(scratch, width / 2, height, mode, dst);
}

}  // namespace tovik
