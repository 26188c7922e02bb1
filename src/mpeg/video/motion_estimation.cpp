#include "mpeg/video/motion_estimation.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>

#include "mpeg/mux/unit_queue.h"
#include "mpeg/video/field_motion.h"
#include "mpeg/video/motion_prediction.h"
#include "mpeg/video/prefetch_rows.h"
#include "mpeg/video/row_workers.h"
#include "mpeg/video/video_state.h"

namespace tovik {

namespace {

constexpr int kNoLimit = 65536;

struct PelPosition {
  int x = 0, y = 0;
};

// The full-pel result of an integer search.
struct PelBest {
  int x, y, sad;
};

// The integer search of the window. The half-pel refinement that follows
// reads the reconstruction, which the search does not touch: its rows around
// the coarse grid's best are asked for while the last 3 x 3 is scanned.
PelBest SearchWindowPels(const uint8_t* cur, const uint8_t* source, const uint8_t* reconstructed, int width,
                         int height, int x, int y, int range, bool coarseToFine, const MotionMeasures& measures) {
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
      // The 3 x 3 around the grid's best; the best itself cannot change.
      const int centreX = s.bestX, centreY = s.bestY;
      const int firstRow = std::max(0, centreY - 2), rows = std::min(height - 1, centreY + 17) - firstRow + 1;
      const uint8_t* around = reconstructed + firstRow * stride;
      PrefetchRows(around + std::max(0, centreX - 2), stride, rows);
      PrefetchRows(around + std::min(width - 1, centreX + 17), stride, rows);
      for (int cy = centreY - 1; cy <= centreY + 1 && !found; ++cy)
        found = measures.scanRow(s, cy, centreX - 1, centreX + 1, cy == centreY ? 2 : 1);
    } else {
      for (int cy = top; cy <= bottom && !found; ++cy) found = measures.scanRow(s, cy, left, right, 1);
    }
  }
  return {s.bestX, s.bestY, s.best};
}

// The integer search around (centreX, centreY), already within reach.
PelBest SearchAroundPels(const uint8_t* cur, const uint8_t* source, int width, int height, int x, int y,
                         int centreX, int centreY, const MotionMeasures& measures) {
  const int stride = width;
  IntegerSearchState s{cur, source, stride, x, y, centreX, centreY, 0};
  s.best = measures.sad(cur, source + centreY * stride + centreX, stride, kNoLimit);
  if (s.best != 0) {
    const int left = std::max({0, x - kPredictedReach, centreX - kPredictedRadius});
    const int right = std::min({width - 16, x + kPredictedReach, centreX + kPredictedRadius});
    const int top = std::max({0, y - kPredictedReach, centreY - kPredictedRadius});
    const int bottom = std::min({height - 16, y + kPredictedReach, centreY + kPredictedRadius});
    for (int cy = top; cy <= bottom; ++cy)
      if (measures.scanRow(s, cy, left, right, 1)) break;
  }
  return {s.bestX, s.bestY, s.best};
}

// Half-pel refinement on the reconstruction around the integer best (p, q):
// the first smallest SAD in visit order wins. Only a strictly smaller SAD
// wins, so at the picture's edges SADs past the best so far need not be
// exact; inside it all nine come from one pass and the winner is picked
// without branches (which one wins is unpredictable).
MotionSearchResult RefineHalfPel(const uint8_t* cur, const uint8_t* reconstructed, int width, int height, int p,
                                 int q, const MotionMeasures& measures) {
  const int stride = width;
  if (p > 0 && q > 0 && p < width - 16 && q < height - 16) {
    int nine[9];
    measures.nineHalfPelSads(cur, reconstructed + q * stride + p, stride, nine);
    int best = 0, bestSad = nine[0];
#pragma GCC unroll 8
    for (int k = 1; k < 9; ++k) {
      const bool smaller = nine[k] < bestSad;
      best = smaller ? k : best;
      bestSad = smaller ? nine[k] : bestSad;
    }
    return {2 * p + best % 3 - 1, 2 * q + best / 3 - 1, bestSad};
  }
  MotionSearchResult result{2 * p, 2 * q, kNoLimit};
  const int rowFrom = q > 0 ? -1 : 0, rowTo = q < height - 16 ? 1 : 0;
  const int colFrom = p > 0 ? -1 : 0, colTo = p < width - 16 ? 1 : 0;
  for (int dy = rowFrom; dy <= rowTo; ++dy) {
    for (int dx = colFrom; dx <= colTo; ++dx) {
      const int x2 = 2 * p + dx, y2 = 2 * q + dy;
      const uint8_t* ref = reconstructed + (y2 >> 1) * stride + (x2 >> 1);
      const int t = measures.halfPelSad(cur, ref, stride, x2 & 1, y2 & 1, result.sad);
      if (t < result.sad) result = {x2, y2, t};
      if (t == 0) return result;
    }
  }
  return result;
}

PelPosition ClampedCentre(int width, int height, int x, int y, int centreX, int centreY) {
  return {std::clamp(centreX, std::max(0, x - kPredictedReach), std::min(width - 16, x + kPredictedReach)),
          std::clamp(centreY, std::max(0, y - kPredictedReach), std::min(height - 16, y + kPredictedReach))};
}

}  // namespace

MotionSearchResult SearchReference(const uint8_t* cur, const uint8_t* source, const uint8_t* reconstructed,
                                   int width, int height, int x, int y, int range, bool coarseToFine,
                                   const MotionMeasures& measures) {
  const PelBest best =
      SearchWindowPels(cur, source, reconstructed, width, height, x, y, range, coarseToFine, measures);
  return RefineHalfPel(cur, reconstructed, width, height, best.x, best.y, measures);
}

MotionSearchResult SearchAround(const uint8_t* cur, const uint8_t* source, const uint8_t* reconstructed, int width,
                                int height, int x, int y, int centreX, int centreY, const MotionMeasures& measures) {
  const PelPosition centre = ClampedCentre(width, height, x, y, centreX, centreY);
  const PelBest best = SearchAroundPels(cur, source, width, height, x, y, centre.x, centre.y, measures);
  return RefineHalfPel(cur, reconstructed, width, height, best.x, best.y, measures);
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

// The window search of one reference; then, unless it matched exactly, a
// small search around the predicted vector outside the window that matches
// the source best, when that matches better than the window's result did.
// Its result replaces the window's only with a strictly smaller SAD, which
// the window's own integer best cannot give: that one is not refined again.
MotionSearchResult SearchWithPredictions(const uint8_t* cur, const uint8_t* source, const uint8_t* reconstructed,
                                         int x, int y, int range, bool coarse, const MotionMeasures& m, int mb,
                                         int direction, const MotionVector& left) {
  const VideoState& v = gVideo;
  const PelBest window = SearchWindowPels(cur, source, reconstructed, v.width, v.height, x, y, range, coarse, m);
  MotionSearchResult best = RefineHalfPel(cur, reconstructed, v.width, v.height, window.x, window.y, m);
  if (best.sad == 0) return best;
  MotionVector predictions[kMaxMotionPredictions];
  const int count = MotionPredictions(mb, direction, left, predictions);
  int pointSad = best.sad;
  PelPosition point;
  for (int i = 0; i < count; ++i) {
    const PelPosition p =
        ClampedCentre(v.width, v.height, x, y, x + (predictions[i][0] >> 1), y + (predictions[i][1] >> 1));
    if (std::abs(p.x - x) <= range && std::abs(p.y - y) <= range) continue;
    const int sad = m.sad(cur, source + p.y * v.width + p.x, v.width, pointSad);
    if (sad < pointSad) {
      pointSad = sad;
      point = p;
    }
  }
  if (pointSad < best.sad) {
    const PelBest around = SearchAroundPels(cur, source, v.width, v.height, x, y, point.x, point.y, m);
    if (around.x != window.x || around.y != window.y) {
      const MotionSearchResult refined = RefineHalfPel(cur, reconstructed, v.width, v.height, around.x, around.y, m);
      if (refined.sad < best.sad) best = refined;
    }
  }
  return best;
}

// SSE of the 16 x 16 source against `prediction` (16 a row), or against the
// rounded average of it and `other` where that is given.
int FieldPredictionError(const uint8_t* cur, int stride, const uint8_t* prediction, const uint8_t* other) {
  const __m128i zero = _mm_setzero_si128();
  __m128i sum = zero;
  for (int r = 0; r < 16; ++r) {
    __m128i p = _mm_load_si128(reinterpret_cast<const __m128i*>(prediction + 16 * r));
    if (other) p = _mm_avg_epu8(p, _mm_load_si128(reinterpret_cast<const __m128i*>(other + 16 * r)));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + r * stride));
    const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(p, zero));
    const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(p, zero));
    sum = _mm_add_epi32(sum, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
  }
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
  return _mm_cvtsi128_si32(sum);
}

// Field prediction in place of the frame prediction chosen (type `type`,
// measure `frameError`), for the same directions: each field's best vector
// in each direction, taken when its SSE is below the frame's (a margin for
// the second vector's bits cost more in the residual than it saved).
void ConsiderFieldPrediction(_MB_INFO& info, int mb, int type, int frameError, const int forward[2],
                             const int backward[2]) {
  const VideoState& v = gVideo;
  const int x = 16 * (mb % v.mbWidth), y = 16 * (mb / v.mbWidth);
  const uint8_t* cur = v.curOrg[kLuma] + y * v.width + x;
  const bool useForward = (type & kMbForward) || v.pictureType == kPPicture, useBackward = type & kMbBackward;
  FieldVector vectors[2][2];
  alignas(16) uint8_t prediction[2][16 * 16];
  for (int direction : {kForward, kBackward}) {
    if (!(direction == kForward ? useForward : useBackward)) continue;
    const uint8_t* ref = direction == kForward ? v.oldRef[kLuma] : v.newRef[kLuma];
    for (int field = 0; field < 2; ++field) {
      int sad;
      FieldVector& f = vectors[direction][field];
      f = SearchFieldVector(cur, ref, v.width, v.height, x, y, field, direction == kForward ? forward : backward, &sad);
      PredictFieldBlock(prediction[direction] + 16 * field, 32, ref + f.select * v.width, v.width, kLuma, x, y,
                        f.vector);
    }
  }
  const int error = FieldPredictionError(cur, v.width, prediction[useForward ? kForward : kBackward],
                                         useForward && useBackward ? prediction[kBackward] : nullptr);
  if (error >= frameError) return;
  info.nType = useForward ? (type | kMbForward) : type;
  info.nMotionType = kMotionField;
  for (int direction : {kForward, kBackward})
    for (int field = 0; field < 2; ++field) {
      const bool used = direction == kForward ? useForward : useBackward;
      const FieldVector f = used ? vectors[direction][field] : FieldVector{0, {0, 0}};
      info.nFieldSelect[direction][field] = f.select;
      info.nMotionVector[direction][field][0] = f.vector[0];
      info.nMotionVector[direction][field][1] = f.vector[1];
    }
  info.nPredictionError = error;
}

// The smallest f_code whose range holds every vector of a direction.
int FCodeFor(int largestMagnitude) {
  int f = 1;
  while (16 * (1 << (f - 1)) <= largestMagnitude) ++f;
  return f;
}

// Vectors found by prediction may reach beyond the motion table's f_codes:
// those grow to hold them (MPEG-1 has one f_code per direction). Where a
// direction has field vectors, the vertical f_code also holds every
// difference a vector can have from its predictor (a field vector against
// half a frame vector, a frame vector against twice a field vector), so
// that no vertical difference is ever wrapped: decoders differ on wrapping
// the field vectors of frame pictures.
void WidenFCodes() {
  VideoState& v = gVideo;
  for (int direction : {kForward, kBackward}) {
    const int flag = direction == kForward ? kMbForward : kMbBackward;
    if (v.fCode[direction][kHorizontal] == 15) continue;
    int largest[2] = {0, 0};
    int largestFrameVertical = 0, largestFieldVertical = 0;
    bool fields = false;
    for (int mb = 0; mb < v.mbCount; ++mb) {
      const _MB_INFO& info = v.mbInfo[mb];
      if (!(info.nType & flag)) continue;
      const bool field = info.nMotionType == kMotionField;
      fields = fields || field;
      for (int f = 0; f < (field ? 2 : 1); ++f)
        for (int c = 0; c < 2; ++c) {
          const int vector = info.nMotionVector[direction][f][c];
          largest[c] = std::max(largest[c], vector < 0 ? -vector - 1 : vector);
          if (c == kVertical) {
            int& vertical = field ? largestFieldVertical : largestFrameVertical;
            vertical = std::max(vertical, std::abs(vector));
          }
        }
    }
    if (!v.params.mpeg2) largest[0] = largest[1] = std::max(largest[0], largest[1]);
    if (fields) largest[kVertical] = std::max(largest[kVertical], largestFrameVertical + 2 * largestFieldVertical);
    for (int c = 0; c < 2; ++c) v.fCode[direction][c] = std::max(v.fCode[direction][c], FCodeFor(largest[c]));
  }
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
  const bool interlaced = FieldToolsInUse();
  PrepareMotionPredictions();
  ForEachRow(v.mbHeight, [&](int taken) {
    // Top and bottom rows first: their windows are cut by the picture's edge
    // and searched in full, and the row a thread takes last decides how long
    // the other one waits.
    const int row = taken % 2 == 0 ? taken / 2 : v.mbHeight - 1 - taken / 2;
    MotionVector leftForward{0, 0}, leftBackward{0, 0};
    for (int col = 0; col < v.mbWidth; ++col) {
      const int x = 16 * col, y = 16 * row;
      const int mb = row * v.mbWidth + col;
      _MB_INFO& info = v.mbInfo[mb];
      const uint8_t* cur = v.curOrg[kLuma] + y * stride + x;
      const int activity = m.activity(cur, stride);
      if (v.pictureType == kIPicture) {
        SetPrediction(info, kMbIntra, zero, zero, activity);
        continue;
      }
      const MotionSearchResult f = SearchWithPredictions(cur, v.oldOrg[kLuma], v.oldRef[kLuma], x, y, forwardRange,
                                                         coarse, m, mb, kForward, leftForward);
      const int forward[2] = {f.x2 - 2 * x, f.y2 - 2 * y};
      leftForward = {forward[0], forward[1]};
      const uint8_t* forwardRef = At(v.oldRef[kLuma], stride, f.x2, f.y2);
      const int vmcf = m.sse(cur, forwardRef, stride, f.x2 & 1, f.y2 & 1);
      if (v.pictureType == kPPicture) {
        const int e0 = m.sse(cur, v.oldRef[kLuma] + y * stride + x, stride, 0, 0);
        const int type = ChoosePMacroblock(activity, vmcf, e0);
        if (type == kMbIntra) SetPrediction(info, kMbIntra, zero, zero, activity);
        else if (type == kMbForward) SetPrediction(info, kMbForward, forward, zero, vmcf);
        else SetPrediction(info, 0, zero, zero, e0);
        if (interlaced && type != kMbIntra)
          ConsiderFieldPrediction(info, mb, type, info.nPredictionError, forward, zero);
        KeepMotion(mb, {forward[0], forward[1]});
        continue;
      }
      const MotionSearchResult b = SearchWithPredictions(cur, v.newOrg[kLuma], v.newRef[kLuma], x, y, backwardRange,
                                                         coarse, m, mb, kBackward, leftBackward);
      const int backward[2] = {b.x2 - 2 * x, b.y2 - 2 * y};
      leftBackward = {backward[0], backward[1]};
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
      if (interlaced && type != kMbIntra) ConsiderFieldPrediction(info, mb, type, error, forward, backward);
    }
  });
  FinishMotionPredictions();
  if (v.pictureType != kIPicture) WidenFCodes();
}

}  // namespace tovik
