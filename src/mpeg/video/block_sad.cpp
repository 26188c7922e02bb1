#include "mpeg/video/block_sad.h"

#include <emmintrin.h>

#include <cstdlib>

namespace tovik {

namespace {

// Half-pel sample of row `ref` at column i.
inline int HalfPelSample(const uint8_t* ref, int stride, int hx, int hy, int i) {
  const uint8_t* a = ref + i;
  if (hx && hy) return (a[0] + a[1] + a[stride] + a[stride + 1] + 2) >> 2;
  if (hx) return (a[0] + a[1] + 1) >> 1;
  if (hy) return (a[0] + a[stride] + 1) >> 1;
  return a[0];
}

int SadPortable(const uint8_t* cur, const uint8_t* ref, int stride, int limit) {
  int sum = 0;
  for (int row = 0; row < 16; ++row, cur += stride, ref += stride) {
    for (int i = 0; i < 16; ++i) sum += std::abs(cur[i] - ref[i]);
    if (sum > limit) break;
  }
  return sum;
}

bool ScanRowPortable(IntegerSearchState& s, int cy, int fromX, int toX, int step) {
  for (int cx = fromX; cx <= toX; cx += step)
    if (AcceptCandidate(s, SadPortable(s.cur, s.source + cy * s.stride + cx, s.stride, s.best), cx, cy)) return true;
  return false;
}

int HalfPelSadPortable(const uint8_t* cur, const uint8_t* ref, int stride, int hx, int hy, int limit) {
  int sum = 0;
  for (int row = 0; row < 16; ++row, cur += stride, ref += stride) {
    for (int i = 0; i < 16; ++i) sum += std::abs(cur[i] - HalfPelSample(ref, stride, hx, hy, i));
    if (sum > limit) break;
  }
  return sum;
}

int SsePortable(const uint8_t* cur, const uint8_t* ref, int stride, int hx, int hy) {
  int sum = 0;
  for (int row = 0; row < 16; ++row, cur += stride, ref += stride)
    for (int i = 0; i < 16; ++i) {
      const int d = cur[i] - HalfPelSample(ref, stride, hx, hy, i);
      sum += d * d;
    }
  return sum;
}

int InterpolatedSsePortable(const uint8_t* cur, const uint8_t* forward, int fhx, int fhy,
                            const uint8_t* backward, int bhx, int bhy, int stride) {
  int sum = 0;
  for (int row = 0; row < 16; ++row, cur += stride, forward += stride, backward += stride)
    for (int i = 0; i < 16; ++i) {
      const int f = HalfPelSample(forward, stride, fhx, fhy, i);
      const int b = HalfPelSample(backward, stride, bhx, bhy, i);
      const int d = cur[i] - ((f + b + 1) >> 1);
      sum += d * d;
    }
  return sum;
}

int ActivityPortable(const uint8_t* cur, int stride) {
  int sum = 0, squares = 0;
  for (int row = 0; row < 16; ++row, cur += stride)
    for (int i = 0; i < 16; ++i) {
      sum += cur[i];
      squares += cur[i] * cur[i];
    }
  return squares - static_cast<int>(int64_t{sum} * sum / 256);  // the square of 65280 exceeds int
}

void NineHalfPelSadsPortable(const uint8_t* cur, const uint8_t* ref, int stride, int sads[9]) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const uint8_t* at = ref + (dy < 0 ? -stride : 0) + (dx < 0 ? -1 : 0);
      sads[3 * (dy + 1) + dx + 1] = HalfPelSadPortable(cur, at, stride, dx & 1, dy & 1, 65536);
    }
}

// Packed forms.

inline __m128i LoadRow(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline int Total(__m128i sadPair) {
  return _mm_cvtsi128_si32(_mm_add_epi32(sadPair, _mm_srli_si128(sadPair, 8)));
}

// (a + b + c + d + 2) >> 2 from byte averages: with t1 = avg(a, b) and
// t2 = avg(c, d), avg(t1, t2) is one too high exactly when a + b or c + d was
// odd and t1 + t2 is odd.
inline __m128i CentreOfFour(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i t1 = _mm_avg_epu8(a, b), t2 = _mm_avg_epu8(c, d);
  const __m128i odd = _mm_or_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d));
  const __m128i correction = _mm_and_si128(_mm_and_si128(odd, _mm_xor_si128(t1, t2)), _mm_set1_epi8(1));
  return _mm_sub_epi8(_mm_avg_epu8(t1, t2), correction);
}

// The 16 half-pel samples of one row; kHx, kHy fixed so that the row loop
// carries no branches.
template <int kHx, int kHy>
inline __m128i HalfPelRow(const uint8_t* ref, int stride) {
  const __m128i a = LoadRow(ref);
  if (!kHx && !kHy) return a;
  if (!kHy) return _mm_avg_epu8(a, LoadRow(ref + 1));
  if (!kHx) return _mm_avg_epu8(a, LoadRow(ref + stride));
  return CentreOfFour(a, LoadRow(ref + 1), LoadRow(ref + stride), LoadRow(ref + stride + 1));
}

// Squared differences of 16 bytes, as four 32-bit partial sums.
inline __m128i SquaredDifferences(__m128i x, __m128i y) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero));
  const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero));
  return _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi));
}

inline int Total32(__m128i v) {
  v = _mm_add_epi32(v, _mm_srli_si128(v, 8));
  v = _mm_add_epi32(v, _mm_srli_si128(v, 4));
  return _mm_cvtsi128_si32(v);
}

// Row SADs are summed two rows at a time; when a pair passes the limit the
// sum after its first row decides, so the result is the partial sum at the
// first row that passed it, as with a check after every row.
template <typename RowSad>
inline int SadWithRowExit(RowSad rowSad, int limit) {
  __m128i sum = _mm_setzero_si128();
  for (int row = 0; row < 16; row += 2) {
    const __m128i r0 = rowSad(row), r1 = rowSad(row + 1);
    const __m128i next = _mm_add_epi64(sum, _mm_add_epi64(r0, r1));
    if (Total(next) > limit) {
      const int partial = Total(_mm_add_epi64(sum, r0));
      return partial > limit ? partial : Total(next);
    }
    sum = next;
  }
  return Total(sum);
}

int SadPacked(const uint8_t* cur, const uint8_t* ref, int stride, int limit) {
  return SadWithRowExit(
      [&](int row) { return _mm_sad_epu8(LoadRow(cur + row * stride), LoadRow(ref + row * stride)); }, limit);
}

// The packed row scan keeps the macroblock's first eight rows in registers
// across the candidates: most candidates pass the limit within them.
bool ScanRowPacked(IntegerSearchState& s, int cy, int fromX, int toX, int step) {
  const int stride = s.stride;
  __m128i top[8];
  for (int r = 0; r < 8; ++r) top[r] = LoadRow(s.cur + r * stride);
  const uint8_t* bottom = s.cur + 8 * stride;
  for (int cx = fromX; cx <= toX; cx += step) {
    const uint8_t* ref = s.source + cy * stride + cx;
    const int t = SadWithRowExit(
        [&](int row) {
          const __m128i c = row < 8 ? top[row] : LoadRow(bottom + (row - 8) * stride);
          return _mm_sad_epu8(c, LoadRow(ref + row * stride));
        },
        s.best);
    if (AcceptCandidate(s, t, cx, cy)) return true;
  }
  return false;
}

template <int kHx, int kHy>
int HalfPelSadFixed(const uint8_t* cur, const uint8_t* ref, int stride, int limit) {
  return SadWithRowExit(
      [&](int row) {
        return _mm_sad_epu8(LoadRow(cur + row * stride), HalfPelRow<kHx, kHy>(ref + row * stride, stride));
      },
      limit);
}

int HalfPelSadPacked(const uint8_t* cur, const uint8_t* ref, int stride, int hx, int hy, int limit) {
  if (hx && hy) return HalfPelSadFixed<1, 1>(cur, ref, stride, limit);
  if (hx) return HalfPelSadFixed<1, 0>(cur, ref, stride, limit);
  if (hy) return HalfPelSadFixed<0, 1>(cur, ref, stride, limit);
  return HalfPelSadFixed<0, 0>(cur, ref, stride, limit);
}

template <int kHx, int kHy>
int SseFixed(const uint8_t* cur, const uint8_t* ref, int stride) {
  __m128i sum = _mm_setzero_si128();
  for (int row = 0; row < 16; ++row, cur += stride, ref += stride)
    sum = _mm_add_epi32(sum, SquaredDifferences(LoadRow(cur), HalfPelRow<kHx, kHy>(ref, stride)));
  return Total32(sum);
}

int SsePacked(const uint8_t* cur, const uint8_t* ref, int stride, int hx, int hy) {
  if (hx && hy) return SseFixed<1, 1>(cur, ref, stride);
  if (hx) return SseFixed<1, 0>(cur, ref, stride);
  if (hy) return SseFixed<0, 1>(cur, ref, stride);
  return SseFixed<0, 0>(cur, ref, stride);
}

inline __m128i HalfPelRowOf(const uint8_t* ref, int stride, int hx, int hy) {
  if (hx && hy) return HalfPelRow<1, 1>(ref, stride);
  if (hx) return HalfPelRow<1, 0>(ref, stride);
  if (hy) return HalfPelRow<0, 1>(ref, stride);
  return HalfPelRow<0, 0>(ref, stride);
}

int InterpolatedSsePacked(const uint8_t* cur, const uint8_t* forward, int fhx, int fhy,
                          const uint8_t* backward, int bhx, int bhy, int stride) {
  __m128i sum = _mm_setzero_si128();
  for (int row = 0; row < 16; ++row, cur += stride, forward += stride, backward += stride) {
    const __m128i prediction =
        _mm_avg_epu8(HalfPelRowOf(forward, stride, fhx, fhy), HalfPelRowOf(backward, stride, bhx, bhy));
    sum = _mm_add_epi32(sum, SquaredDifferences(LoadRow(cur), prediction));
  }
  return Total32(sum);
}

int ActivityPacked(const uint8_t* cur, int stride) {
  const __m128i zero = _mm_setzero_si128();
  __m128i sum = zero, squares = zero;
  for (int row = 0; row < 16; ++row, cur += stride) {
    const __m128i s = LoadRow(cur);
    sum = _mm_add_epi32(sum, _mm_sad_epu8(s, zero));
    const __m128i lo = _mm_unpacklo_epi8(s, zero), hi = _mm_unpackhi_epi8(s, zero);
    squares = _mm_add_epi32(squares, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
  }
  const int total = Total(sum);
  return Total32(squares) - static_cast<int>(int64_t{total} * total / 256);  // exceeds int when bright
}

}  // namespace

const MotionMeasures kPackedMeasures = {SadPacked,     ScanRowPacked,         HalfPelSadPacked,
                                        SsePacked,     InterpolatedSsePacked, ActivityPacked,
                                        NineHalfPelSadsPacked};
const MotionMeasures kVariant3Measures = {SadPacked,   ScanRowPacked,           HalfPelSadPacked,
                                          SsePortable, InterpolatedSsePortable, ActivityPortable,
                                          NineHalfPelSadsPacked};
const MotionMeasures kPortableMeasures = {SadPortable, ScanRowPortable,         HalfPelSadPortable,
                                          SsePortable, InterpolatedSsePortable, ActivityPortable,
                                          NineHalfPelSadsPortable};

}  // namespace tovik
