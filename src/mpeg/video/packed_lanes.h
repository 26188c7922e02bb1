#pragma once
// The few 128-bit integer operations the transforms use, once as SSE2
// intrinsics and once as plain loops with exactly the same results
// (wrap-around adds, saturating packs, floor shifts), so that one template
// gives both the packed and the portable transform and they agree bit for bit.
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tovik::lanes {

// Loads eight int16 into either kind of vector: Load<V>(p).
template <typename V>
V Load(const int16_t* p);

// SSE2 side.
template <>
inline __m128i Load<__m128i>(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Splat32(__m128i, int32_t x) { return _mm_set1_epi32(x); }
inline __m128i Pair16(__m128i, int16_t first, int16_t second) {
  return _mm_set1_epi32(int32_t(uint16_t(first)) | int32_t(uint32_t(uint16_t(second)) << 16));
}
inline __m128i Add16(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
inline __m128i Sub16(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
inline __m128i ShiftLeft16(__m128i a, int n) { return _mm_slli_epi16(a, n); }
inline __m128i MulHigh16(__m128i a, int16_t k) { return _mm_mulhi_epi16(a, _mm_set1_epi16(k)); }
inline __m128i UnpackLow16(__m128i a, __m128i b) { return _mm_unpacklo_epi16(a, b); }
inline __m128i UnpackHigh16(__m128i a, __m128i b) { return _mm_unpackhi_epi16(a, b); }
inline __m128i UnpackLow32(__m128i a, __m128i b) { return _mm_unpacklo_epi32(a, b); }
inline __m128i UnpackHigh32(__m128i a, __m128i b) { return _mm_unpackhi_epi32(a, b); }
inline __m128i UnpackLow64(__m128i a, __m128i b) { return _mm_unpacklo_epi64(a, b); }
inline __m128i UnpackHigh64(__m128i a, __m128i b) { return _mm_unpackhi_epi64(a, b); }
inline __m128i MultiplyAddPairs(__m128i a, __m128i b) { return _mm_madd_epi16(a, b); }
inline __m128i Add32(__m128i a, __m128i b) { return _mm_add_epi32(a, b); }
inline __m128i Sub32(__m128i a, __m128i b) { return _mm_sub_epi32(a, b); }
inline __m128i ShiftRight32(__m128i a, int n) { return _mm_srai_epi32(a, n); }
inline __m128i PackSaturate32(__m128i a, __m128i b) { return _mm_packs_epi32(a, b); }

// Portable side: 16 bytes viewed as 8 x int16 or 4 x int32 (little-endian
// lane order, as in the SSE2 registers).
struct Portable {
  int16_t w[8];
};

inline int32_t Lane32(const Portable& v, int i) {
  int32_t x;
  std::memcpy(&x, &v.w[2 * i], 4);
  return x;
}
inline void SetLane32(Portable& v, int i, int32_t x) { std::memcpy(&v.w[2 * i], &x, 4); }
inline int32_t Wrap32(int64_t x) { return int32_t(uint32_t(uint64_t(x))); }
inline int16_t Wrap16(int32_t x) { return int16_t(uint16_t(uint32_t(x))); }

template <>
inline Portable Load<Portable>(const int16_t* p) {
  Portable v;
  std::memcpy(v.w, p, 16);
  return v;
}
inline void Store(int16_t* p, const Portable& v) { std::memcpy(p, v.w, 16); }
inline Portable Splat32(Portable, int32_t x) {
  Portable v;
  for (int i = 0; i < 4; ++i) SetLane32(v, i, x);
  return v;
}
inline Portable Pair16(Portable, int16_t first, int16_t second) {
  Portable v;
  for (int i = 0; i < 8; i += 2) {
    v.w[i] = first;
    v.w[i + 1] = second;
  }
  return v;
}
template <typename Op>
inline Portable Each16(const Portable& a, const Portable& b, Op op) {
  Portable v;
  for (int i = 0; i < 8; ++i) v.w[i] = op(a.w[i], b.w[i]);
  return v;
}
inline Portable Add16(Portable a, Portable b) {
  return Each16(a, b, [](int16_t x, int16_t y) { return Wrap16(x + y); });
}
inline Portable Sub16(Portable a, Portable b) {
  return Each16(a, b, [](int16_t x, int16_t y) { return Wrap16(x - y); });
}
inline Portable ShiftLeft16(Portable a, int n) {
  for (int16_t& x : a.w) x = Wrap16(int32_t(uint32_t(uint16_t(x)) << n));
  return a;
}
inline Portable MulHigh16(Portable a, int16_t k) {
  for (int16_t& x : a.w) x = int16_t((int32_t(x) * k) >> 16);
  return a;
}
inline Portable Interleave(const Portable& a, const Portable& b, int first, int width) {
  // Lanes of `width` int16 taken alternately from the halves starting at `first`.
  Portable v;
  int out = 0;
  for (int k = 0; out < 8; ++k) {
    for (int j = 0; j < width; ++j) v.w[out++] = a.w[first + k * width + j];
    for (int j = 0; j < width; ++j) v.w[out++] = b.w[first + k * width + j];
  }
  return v;
}
inline Portable UnpackLow16(Portable a, Portable b) { return Interleave(a, b, 0, 1); }
inline Portable UnpackHigh16(Portable a, Portable b) { return Interleave(a, b, 4, 1); }
inline Portable UnpackLow32(Portable a, Portable b) { return Interleave(a, b, 0, 2); }
inline Portable UnpackHigh32(Portable a, Portable b) { return Interleave(a, b, 4, 2); }
inline Portable UnpackLow64(Portable a, Portable b) { return Interleave(a, b, 0, 4); }
inline Portable UnpackHigh64(Portable a, Portable b) { return Interleave(a, b, 4, 4); }
inline Portable MultiplyAddPairs(Portable a, Portable b) {
  Portable v;
  for (int i = 0; i < 4; ++i)
    SetLane32(v, i, Wrap32(int64_t(a.w[2 * i]) * b.w[2 * i] + int64_t(a.w[2 * i + 1]) * b.w[2 * i + 1]));
  return v;
}
inline Portable Add32(Portable a, Portable b) {
  Portable v;
  for (int i = 0; i < 4; ++i) SetLane32(v, i, Wrap32(int64_t(Lane32(a, i)) + Lane32(b, i)));
  return v;
}
inline Portable Sub32(Portable a, Portable b) {
  Portable v;
  for (int i = 0; i < 4; ++i) SetLane32(v, i, Wrap32(int64_t(Lane32(a, i)) - Lane32(b, i)));
  return v;
}
inline Portable ShiftRight32(Portable a, int n) {
  Portable v;
  for (int i = 0; i < 4; ++i) SetLane32(v, i, Lane32(a, i) >> n);
  return v;
}
inline Portable PackSaturate32(Portable a, Portable b) {
  Portable v;
  for (int i = 0; i < 4; ++i) {
    v.w[i] = int16_t(std::clamp(Lane32(a, i), -32768, 32767));
    v.w[i + 4] = int16_t(std::clamp(Lane32(b, i), -32768, 32767));
  }
  return v;
}

// Transposes eight rows of eight int16 in place (either side).
template <typename V>
inline void Transpose8x8(V r[8]) {
  const V a0 = UnpackLow16(r[0], r[1]), a1 = UnpackHigh16(r[0], r[1]);
  const V a2 = UnpackLow16(r[2], r[3]), a3 = UnpackHigh16(r[2], r[3]);
  const V a4 = UnpackLow16(r[4], r[5]), a5 = UnpackHigh16(r[4], r[5]);
  const V a6 = UnpackLow16(r[6], r[7]), a7 = UnpackHigh16(r[6], r[7]);
  const V b0 = UnpackLow32(a0, a2), b1 = UnpackHigh32(a0, a2);
  const V b2 = UnpackLow32(a1, a3), b3 = UnpackHigh32(a1, a3);
  const V b4 = UnpackLow32(a4, a6), b5 = UnpackHigh32(a4, a6);
  const V b6 = UnpackLow32(a5, a7), b7 = UnpackHigh32(a5, a7);
  r[0] = UnpackLow64(b0, b4);
  r[1] = UnpackHigh64(b0, b4);
  r[2] = UnpackLow64(b1, b5);
  r[3] = UnpackHigh64(b1, b5);
  r[4] = UnpackLow64(b2, b6);
  r[5] = UnpackHigh64(b2, b6);
  r[6] = UnpackLow64(b3, b7);
  r[7] = UnpackHigh64(b3, b7);
}

}  // namespace tovik::lanes
