#include "mpeg/video/motion_estimation.h"

#include <algorithm>

#include "mpeg/mux/unit_queue.h"
#include "mpeg/video/row_workers.h"
#include "mpeg/video/video_state.h"

namespace tovik {

namespace {

constexpr int kNoLimit = 65536;

}  // namespace

MotionSearchResult SearchReference(const uint8_t* cur, const uint8_t* source, const uint8_t* reconstructed,
                                   int width, int height, int x, int y, int range, bool coarseToFine,
                                   const MotionMeasures& measures) {
  const int stride = width;
  IntegerSearchState s{cur, source, stride, x, y, x, y, 0};
  s.best = measures.sad(cur, source + y * stride + x, stride, kNoLimit);
  if (s.best != 0) {
    const int left = std::max(0, x - range), right = std::min(width - 16, x + range);
    const int top = std::max(0, y - range), bottom = std::min(height - 16, y + range);
    const bool inside = x - range > 0 && x + range < width - 16 && y - range > 0 && y + range < height - 16;
    bool found = false;
    if (coarseToFine && inside) {
      for (int cy = top; cy <= bottom && !found; cy += 2) found = measures.scanRow(s, cy, left, right, 2);
      const int centreX = s.bestX, centreY = s.bestY;
      for (int cy = centreY - 1; cy <= centreY + 1 && !found; ++cy)
        found = measures.scanRow(s, cy, centreX - 1, centreX + 1, 1);
    } else {
      for (int cy = top; cy <= bottom && !found; ++cy) found = measures.scanRow(s, cy, left, right, 1);
    }
  }

  // Half-pel refinement around the integer best on the reconstruction. Only a
  // strictly smaller SAD wins, so SADs past the best so far need not be exact:
  // inside the picture all nine come from one pass.
  const int p = s.bestX, q = s.bestY;
  MotionSearchResult result{2 * p, 2 * q, kNoLimit};
  const int rowFrom = q > 0 ? -1 : 0, rowTo = q < height - 16 ? 1 : 0;
  const int colFrom = p > 0 ? -1 : 0, colTo = p < width - 16 ? 1 : 0;
  int nine[9];
  const bool allNine = rowFrom < 0 && rowTo > 0 && colFrom < 0 && colTo > 0;
  if (allNine) measures.nineHalfPelSads(cur, reconstructed + q * stride + p, stride, nine);
  for (int dy = rowFrom; dy <= rowTo; ++dy) {
    for (int dx = colFrom; dx <= colTo; ++dx) {
      const int x2 = 2 * p + dx, y2 = 2 * q + dy;
      const uint8_t* ref = reconstructed + (y2 >> 1) * stride + (x2 >> 1);
      const int t = allNine ? nine[3 * (dy + 1) + dx + 1]
                            : measures.halfPelSad(cur, ref, stride, x2 & 1, y2 & 1, result.sad);
      if (t < result.sad) result = {x2, y2, t};
      if (t == 0) return result;
    }
  }
  return result;
}

int ChoosePMacroblock(int activity, int vmc, int e0) {
  if (vmc > activity && vmc >= kIntraThreshold) return kMbIntra;
  if (4 * e0 > 5 * vmc && e0 >= kIntraThreshold) return kMbForward;
  return 0;
}

int ChooseBMacroblock(int activity, int vmcForward, int vmcBackward, int vmcInterpolated) {
  int type, vmc;
  if (vmcForward <= vmcBackward && vmcForward <= vmcInterpolated) {
    type = kMbForward;
    vmc = vmcForward;
  } else if (vmcInterpolated < vmcBackward) {
    type = kMbForward | kMbBackward;
    vmc = vmcInterpolated;
  } else {
    type = kMbBackward;
    vmc = vmcBackward;
  }
  return vmc > activity && vmc >= kIntraThreshold ? kMbIntra : type;
}

namespace {

const uint8_t* At(const uint8_t* plane, int stride, int x2, int y2) {
  return plane + (y2 >> 1) * stride + (x2 >> 1);
}

void SetPrediction(_MB_INFO& info, int type, const int forward[2], const int backward[2], int error) {
  info.nType = type;
  info.nMotionType = kMotionFrame;
  info.nMotionVector[kForward][0][0] = forward[0];
  info.nMotionVector[kForward][0][1] = forward[1];
  info.nMotionVector[kBackward][0][0] = backward[0];
  info.nMotionVector[kBackward][0][1] = backward[1];
  info.nPredictionError = error;
}

}  // namespace

void MotionEstimatePicture() {
  VideoState& v = gVideo;
  const int stride = v.width;
  const MotionMeasures& m = v.kernels.measures;
  const bool coarse = v.kernels.bCoarseToFineSearch;
  const int forwardRange = v.searchRange[kForward][kHorizontal];
  const int backwardRange = v.searchRange[kBackward][kHorizontal];
  const int zero[2] = {0, 0};
  ForEachRow(v.mbHeight, [&](int row) {
    for (int col = 0; col < v.mbWidth; ++col) {
      const int x = 16 * col, y = 16 * row;
      _MB_INFO& info = v.mbInfo[row * v.mbWidth + col];
      const uint8_t* cur = v.curOrg[kLuma] + y * stride + x;
      const int activity = m.activity(cur, stride);
      if (v.pictureType == kIPicture) {
        SetPrediction(info, kMbIntra, zero, zero, activity);
        continue;
      }
      const MotionSearchResult f = SearchReference(cur, v.oldOrg[kLuma], v.oldRef[kLuma], v.width, v.height, x,
                                                   y, forwardRange, coarse, m);
      const int forward[2] = {f.x2 - 2 * x, f.y2 - 2 * y};
      const uint8_t* forwardRef = At(v.oldRef[kLuma], stride, f.x2, f.y2);
      const int vmcf = m.sse(cur, forwardRef, stride, f.x2 & 1, f.y2 & 1);
      if (v.pictureType == kPPicture) {
        const int e0 = m.sse(cur, v.oldRef[kLuma] + y * stride + x, stride, 0, 0);
        const int type = ChoosePMacroblock(activity, vmcf, e0);
        if (type == kMbIntra) SetPrediction(info, kMbIntra, zero, zero, activity);
        else if (type == kMbForward) SetPrediction(info, kMbForward, forward, zero, vmcf);
        else SetPrediction(info, 0, zero, zero, e0);
        continue;
      }
      const MotionSearchResult b = SearchReference(cur, v.newOrg[kLuma], v.newRef[kLuma], v.width, v.height, x,
                                                   y, backwardRange, coarse, m);
      const int backward[2] = {b.x2 - 2 * x, b.y2 - 2 * y};
      const uint8_t* backwardRef = At(v.newRef[kLuma], stride, b.x2, b.y2);
      const int vmcr = m.sse(cur, backwardRef, stride, b.x2 & 1, b.y2 & 1);
      const int vmci =
          m.interpolatedSse(cur, forwardRef, f.x2 & 1, f.y2 & 1, backwardRef, b.x2 & 1, b.y2 & 1, stride);
      const int type = ChooseBMacroblock(activity, vmcf, vmcr, vmci);
      const int error = type == kMbIntra                      ? activity
                        : type == kMbForward                  ? vmcf
                        : type == kMbBackward                 ? vmcr
                                                              : vmci;
      SetPrediction(info, type, type & kMbForward ? forward : zero, type & kMbBackward ? backward : zero,
                    error);
    }
  });
}

}  // namespace tovik
