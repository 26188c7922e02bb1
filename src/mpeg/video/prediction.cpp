#include "mpeg/video/prediction.h"

#include <emmintrin.h>

#include <cstring>

#include "mpeg/mux/unit_queue.h"
#include "mpeg/video/prefetch_rows.h"
#include "mpeg/video/row_workers.h"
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

template <int kWidth, int kHx, int kHy>
void PredictRows(uint8_t* dst, int dstStride, const uint8_t* ref, int refStride, int height) {
  auto load = [](const uint8_t* p) { return kWidth == 16 ? Load16(p) : Load8(p); };
  for (int row = 0; row < height; ++row, dst += dstStride, ref += refStride) {
    const __m128i a = load(ref);
    __m128i out;
    if (kHx && kHy) out = CentreOfFour(a, load(ref + 1), load(ref + refStride), load(ref + refStride + 1));
    else if (kHx) out = _mm_avg_epu8(a, load(ref + 1));
    else if (kHy) out = _mm_avg_epu8(a, load(ref + refStride));
    else out = a;
    if (kWidth == 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), out);
    else _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), out);
  }
}

template <int kWidth>
void PredictRowsOf(uint8_t* dst, int dstStride, const uint8_t* ref, int refStride, int height, int hx, int hy) {
  if (hx && hy) PredictRows<kWidth, 1, 1>(dst, dstStride, ref, refStride, height);
  else if (hx) PredictRows<kWidth, 1, 0>(dst, dstStride, ref, refStride, height);
  else if (hy) PredictRows<kWidth, 0, 1>(dst, dstStride, ref, refStride, height);
  else PredictRows<kWidth, 0, 0>(dst, dstStride, ref, refStride, height);
}

}  // namespace

void FillBlock(uint8_t* dst, int stride, int width, int height) {
  const __m128i grey = _mm_set1_epi8(char(128));
  for (int row = 0; row < height; ++row, dst += stride) {
    if (width == 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), grey);
    else _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), grey);
  }
}

void FillBlockPortable(uint8_t* dst, int stride, int width, int height) {
  for (int row = 0; row < height; ++row) std::memset(dst + row * stride, 128, width);
}

void PredictBlock(uint8_t* dst, int dstStride, const uint8_t* ref, int refStride, int width, int height, int hx,
                  int hy) {
  if (width == 16) PredictRowsOf<16>(dst, dstStride, ref, refStride, height, hx, hy);
  else PredictRowsOf<8>(dst, dstStride, ref, refStride, height, hx, hy);
}

void PredictBlockPortable(uint8_t* dst, int dstStride, const uint8_t* ref, int refStride, int width, int height,
                          int hx, int hy) {
  for (int row = 0; row < height; ++row, dst += dstStride, ref += refStride)
    for (int i = 0; i < width; ++i) {
      const uint8_t* a = ref + i;
      if (hx && hy) dst[i] = uint8_t((a[0] + a[1] + a[refStride] + a[refStride + 1] + 2) >> 2);
      else if (hx) dst[i] = uint8_t((a[0] + a[1] + 1) >> 1);
      else if (hy) dst[i] = uint8_t((a[0] + a[refStride] + 1) >> 1);
      else dst[i] = a[0];
    }
}

void AverageBlock(uint8_t* dst, int dstStride, const uint8_t* other, int otherStride, int width, int height) {
  for (int row = 0; row < height; ++row, dst += dstStride, other += otherStride) {
    if (width == 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_avg_epu8(Load16(dst), Load16(other)));
    } else {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_avg_epu8(Load8(dst), Load8(other)));
    }
  }
}

void AverageBlockPortable(uint8_t* dst, int dstStride, const uint8_t* other, int otherStride, int width,
                          int height) {
  for (int row = 0; row < height; ++row, dst += dstStride, other += otherStride)
    for (int i = 0; i < width; ++i) dst[i] = uint8_t((dst[i] + other[i] + 1) >> 1);
}

void PredictMacroblock(uint8_t* const pred[3], const uint8_t* const forwardRef[3],
                       const uint8_t* const backwardRef[3], int stride, int x, int y,
                       const MacroblockPrediction& mb, const VideoKernels& kernels) {
  for (int c = 0; c < 3; ++c) {
    const int size = c == kLuma ? 16 : 8;
    const int planeStride = c == kLuma ? stride : stride / 2;
    const int px = c == kLuma ? x : x / 2, py = c == kLuma ? y : y / 2;
    uint8_t* dst = pred[c] + py * planeStride + px;
    if (mb.nType & kMbIntra) {
      kernels.fillBlock(dst, planeStride, size, size);
      continue;
    }
    const bool forward = (mb.nType & kMbForward) || mb.bPPicture;
    const bool backward = mb.nType & kMbBackward;
    // Chroma vectors: the luma vector halved toward zero.
    auto vectorFor = [&](const int v[2], int i) { return c == kLuma ? v[i] : v[i] / 2; };
    auto predict = [&](uint8_t* out, int outStride, const uint8_t* plane, const int v[2]) {
      const int vx = vectorFor(v, 0), vy = vectorFor(v, 1);
      const uint8_t* ref = plane + (py + (vy >> 1)) * planeStride + px + (vx >> 1);
      kernels.predictBlock(out, outStride, ref, planeStride, size, size, vx & 1, vy & 1);
    };
    if (forward) predict(dst, planeStride, forwardRef[c], mb.forward);
    if (!backward) continue;
    if (!forward) {
      predict(dst, planeStride, backwardRef[c], mb.backward);
      continue;
    }
    alignas(16) uint8_t other[16 * 16];
    predict(other, 16, backwardRef[c], mb.backward);
    kernels.averageBlock(dst, planeStride, other, 16, size, size);
  }
}

namespace {

void PredictRecord(int mb) {
  VideoState& v = gVideo;
  const uint8_t* const forwardRef[3] = {v.oldRef[0], v.oldRef[1], v.oldRef[2]};
  const uint8_t* const backwardRef[3] = {v.newRef[0], v.newRef[1], v.newRef[2]};
  const _MB_INFO& info = v.mbInfo[mb];
  const int type = v.pictureType == kIPicture ? kMbIntra : info.nType;
  MacroblockPrediction prediction{type,
                                  v.pictureType == kPPicture,
                                  {info.nMotionVector[kForward][0][0], info.nMotionVector[kForward][0][1]},
                                  {info.nMotionVector[kBackward][0][0], info.nMotionVector[kBackward][0][1]}};
  PredictMacroblock(v.pred, forwardRef, backwardRef, v.width, 16 * (mb % v.mbWidth), 16 * (mb / v.mbWidth),
                    prediction, v.kernels);
}

void MakeForwardCopy(_MB_INFO& info) {
  info.nType = gVideo.pictureType == kPPicture ? 0 : kMbForward;
  info.nMotionVector[kForward][0][0] = info.nMotionVector[kForward][0][1] = 0;
}

[[gnu::always_inline]] inline void PrefetchReference(uint8_t* const planes[3], const int vector[2], int x, int y) {
  const VideoState& v = gVideo;
  const size_t lumaStride = v.width, chromaStride = v.chromaWidth;
  PrefetchRows(planes[kLuma] + (y + (vector[1] >> 1)) * lumaStride + x + (vector[0] >> 1), lumaStride, 17);
  const int cx = vector[0] / 2, cy = vector[1] / 2;
  const size_t chroma = (y / 2 + (cy >> 1)) * chromaStride + x / 2 + (cx >> 1);
  PrefetchRows(planes[kCb] + chroma, chromaStride, 9);
  PrefetchRows(planes[kCr] + chroma, chromaStride, 9);
}

// Asks for the reference rows macroblock `mb` will read: motion search read
// them a whole picture earlier and left them in far caches.
[[gnu::always_inline]] inline void PrefetchReferences(int mb) {
  const VideoState& v = gVideo;
  if (v.pictureType == kIPicture) return;
  const _MB_INFO& info = v.mbInfo[mb];
  if (info.nType & kMbIntra) return;
  const int x = 16 * (mb % v.mbWidth), y = 16 * (mb / v.mbWidth);
  if ((info.nType & kMbForward) || v.pictureType == kPPicture)
    PrefetchReference(v.oldRef, info.nMotionVector[kForward][0], x, y);
  if (info.nType & kMbBackward) PrefetchReference(v.newRef, info.nMotionVector[kBackward][0], x, y);
}

}  // namespace

void PredictRow(int row) {
  constexpr int kAhead = 2;
  const int first = row * gVideo.mbWidth, end = first + gVideo.mbWidth;
  for (int mb = first; mb < first + kAhead && mb < end; ++mb) PrefetchReferences(mb);
  for (int mb = first; mb < end; ++mb) {
    if (mb + kAhead < end) PrefetchReferences(mb + kAhead);
    PredictRecord(mb);
  }
}

void PredictPicture() { ForEachRow(gVideo.mbHeight, PredictRow); }

void PredictAsForwardCopy() {
  VideoState& v = gVideo;
  for (int mb = 0; mb < v.mbCount; ++mb) MakeForwardCopy(v.mbInfo[mb]);
  PredictPicture();
}

void PredictMacroblockAsForwardCopy(int mb) {
  MakeForwardCopy(gVideo.mbInfo[mb]);
  PredictRecord(mb);
}

}  // namespace tovik
