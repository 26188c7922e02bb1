#include "mpeg/video/prediction.h"

#include <cstring>

#include "mpeg/mux/unit_queue.h"
#include "mpeg/video/field_motion.h"
#include "mpeg/video/prefetch_rows.h"
#include "mpeg/video/row_workers.h"
#include "mpeg/video/video_state.h"

namespace tovik {

void PredictHalfPelBlock(uint8_t* dst, int dstStride, const uint8_t* ref, int refStride, int width, int height,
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

void PredictMacroblockPortable(uint8_t* const pred[3], const uint8_t* const forwardRef[3],
                               const uint8_t* const backwardRef[3], int stride, int x, int y,
                               const MacroblockPrediction& mb) {
  for (int c = 0; c < 3; ++c) {
    const int size = c == kLuma ? 16 : 8;
    const int planeStride = c == kLuma ? stride : stride / 2;
    const int px = c == kLuma ? x : x / 2, py = c == kLuma ? y : y / 2;
    uint8_t* dst = pred[c] + py * planeStride + px;
    if (mb.nType & kMbIntra) {
      for (int row = 0; row < size; ++row) std::memset(dst + row * planeStride, 128, size);
      continue;
    }
    const bool forward = (mb.nType & kMbForward) || mb.bPPicture;
    const bool backward = mb.nType & kMbBackward;
    // Chroma vectors: the luma vector halved toward zero.
    auto vectorFor = [&](const int v[2], int i) { return c == kLuma ? v[i] : v[i] / 2; };
    auto predict = [&](uint8_t* out, int outStride, const uint8_t* plane, const int v[2]) {
      const int vx = vectorFor(v, 0), vy = vectorFor(v, 1);
      const uint8_t* ref = plane + (py + (vy >> 1)) * planeStride + px + (vx >> 1);
      PredictHalfPelBlock(out, outStride, ref, planeStride, size, size, vx & 1, vy & 1);
    };
    if (forward) predict(dst, planeStride, forwardRef[c], mb.forward);
    if (!backward) continue;
    if (!forward) {
      predict(dst, planeStride, backwardRef[c], mb.backward);
      continue;
    }
    uint8_t other[16 * 16];
    predict(other, 16, backwardRef[c], mb.backward);
    for (int row = 0; row < size; ++row)
      for (int i = 0; i < size; ++i) {
        uint8_t& d = dst[row * planeStride + i];
        d = uint8_t((d + other[row * 16 + i] + 1) >> 1);
      }
  }
}

namespace {

void PredictRecord(int mb) {
  VideoState& v = gVideo;
  const uint8_t* const forwardRef[3] = {v.oldRef[0], v.oldRef[1], v.oldRef[2]};
  const uint8_t* const backwardRef[3] = {v.newRef[0], v.newRef[1], v.newRef[2]};
  const _MB_INFO& info = v.mbInfo[mb];
  const int type = v.pictureType == kIPicture ? kMbIntra : info.nType;
  if (info.nMotionType == kMotionField && !(type & kMbIntra)) {
    PredictFieldMacroblock(v.pred, forwardRef, backwardRef, v.width, 16 * (mb % v.mbWidth), 16 * (mb / v.mbWidth),
                           info);
    return;
  }
  MacroblockPrediction prediction{type,
                                  v.pictureType == kPPicture,
                                  {info.nMotionVector[kForward][0][0], info.nMotionVector[kForward][0][1]},
                                  {info.nMotionVector[kBackward][0][0], info.nMotionVector[kBackward][0][1]}};
  v.kernels.predictMacroblock(v.pred, forwardRef, backwardRef, v.width, 16 * (mb % v.mbWidth),
                              16 * (mb / v.mbWidth), prediction);
}

void MakeForwardCopy(_MB_INFO& info) {
  info.nType = gVideo.pictureType == kPPicture ? 0 : kMbForward;
  info.nMotionType = kMotionFrame;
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
