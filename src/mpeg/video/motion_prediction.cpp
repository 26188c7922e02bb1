#include "mpeg/video/motion_prediction.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "mpeg/mux/unit_queue.h"
#include "mpeg/video/reduced_picture.h"
#include "mpeg/video/reduced_search.h"
#include "mpeg/video/row_workers.h"
#include "mpeg/video/video_state.h"

namespace tovik {
namespace {

constexpr int kFrequentVectors = 2;

// A picture is the current one once and a reference up to three times: its
// quarter-size form is kept by which source picture it is (display index and
// planes; the planes are reused for later pictures).
struct CachedReduction {
  int displayIndex = -1;
  const uint8_t* plane = nullptr;
  ReducedPicture picture;
};

// A vector's count in FindFrequentVectors' table; key 0 is an empty slot.
struct VectorTally {
  int64_t key = 0;
  int count = 0;
};

struct Predictions {
  std::vector<MotionVector> last;  // the last P picture's forward vectors
  std::vector<MotionVector> kept;  // the current P picture's, while its rows run
  std::vector<VectorTally> tally;  // FindFrequentVectors' scratch
  int span = 0;                    // frames the last P picture's vectors span
  int lastAnchor = 0;              // display index of the newest I or P picture
  int previousAnchor = 0;          // and of the one before it
  int frames[2] = {};              // this picture's forward and backward distances
  MotionVector frequent[kFrequentVectors] = {};
  int frequentCount = 0;
  MotionVector frequentScaled[2][kFrequentVectors] = {};  // to this picture's [forward, backward] distances
  CachedReduction cache[3];  // the current picture and two references at most
  const ReducedPicture* current = nullptr;
  const ReducedPicture* references[2] = {};  // [forward, backward]
  ReducedSearchFunction search = nullptr;
  // A current picture not reduced before has each macroblock row reduced by
  // the row that searches it (no other row reads it), the rows none searched
  // after the rows.
  CachedReduction* lazy = nullptr;
  std::vector<uint8_t> rowPending;
};

Predictions state;

struct Reduction {
  int displayIndex;
  const uint8_t* plane;
};

void ReduceLazyRow(int row) {
  if (!state.rowPending[row]) return;
  ReduceMacroblockRow(state.lazy->plane, gVideo.width, row, state.lazy->picture);
  state.rowPending[row] = 0;
}

void CompleteLazyRows() {
  if (!state.lazy) return;
  for (int row = 0; row < gVideo.mbHeight; ++row) ReduceLazyRow(row);
  state.lazy = nullptr;
}

// The quarter-size pictures of `wanted` (count of them; the current picture
// first), from the cache where they are; a new current one row by row as its
// rows search, new references at once in bands of macroblock rows on every
// thread.
void ReducePictures(const Reduction* wanted, int count, const ReducedPicture* out[]) {
  const VideoState& v = gVideo;
  bool keep[3] = {};
  int found[3] = {-1, -1, -1};
  for (int i = 0; i < count; ++i)
    for (int c = 0; c < 3; ++c)
      if (state.cache[c].displayIndex == wanted[i].displayIndex && state.cache[c].plane == wanted[i].plane) {
        found[i] = c;
        keep[c] = true;
      }
  int fresh[3], freshCount = 0;
  for (int i = 0; i < count; ++i) {
    if (found[i] >= 0) continue;
    const int c = int(std::find(keep, keep + 3, false) - keep);
    keep[c] = true;
    found[i] = c;
    state.cache[c].displayIndex = wanted[i].displayIndex;
    state.cache[c].plane = wanted[i].plane;
    SizeReducedPicture(v.width, v.height, state.cache[c].picture);
    if (i > 0) {
      fresh[freshCount++] = c;
      continue;
    }
    state.lazy = &state.cache[c];
    state.rowPending.assign(v.mbHeight, 1);
  }
  if (freshCount > 0)
    ForEachRow(v.mbHeight, [&](int row) {
      for (int k = 0; k < freshCount; ++k) {
        CachedReduction& entry = state.cache[fresh[k]];
        ReduceMacroblockRow(entry.plane, v.width, row, entry.picture);
      }
    });
  for (int i = 0; i < count; ++i) out[i] = &state.cache[found[i]].picture;
}

// Quarter-size pictures are searched up to kReducedRange (in their own pels)
// around each macroblock for references M frames away (32 pels of the
// picture), nearer ones in proportion.
MotionVector ReducedSearch(int mb, int direction) {
  const VideoState& v = gVideo;
  const int range =
      std::clamp((kReducedRange * std::abs(state.frames[direction]) + kAnchorDistance - 1) / kAnchorDistance, 2,
                 kReducedRange);
  const ReducedMatch match =
      state.search(*state.current, *state.references[direction], 4 * (mb % v.mbWidth), 4 * (mb / v.mbWidth), range);
  return {8 * match.dx, 8 * match.dy};
}

// round(value * frames / span), halves away from zero, in integers.
int ScaledComponent(int value, int frames) {
  const int numerator = value * frames, span = state.span;
  return numerator >= 0 ? (2 * numerator + span) / (2 * span) : -((span - 2 * numerator) / (2 * span));
}

MotionVector Scaled(const MotionVector& vector, int frames) {
  return {ScaledComponent(vector[0], frames), ScaledComponent(vector[1], frames)};
}

// A vector as one number in the same order as the vector's own (x, then y).
int64_t OrderKey(const MotionVector& vector) {
  return int64_t(vector[0]) * (int64_t(1) << 32) + (int64_t(vector[1]) - std::numeric_limits<int32_t>::min());
}

MotionVector VectorOf(int64_t key) {
  const int64_t x = key >> 32;  // floor: the low part is never negative
  return {static_cast<int>(x), static_cast<int>(key - x * (int64_t(1) << 32) + std::numeric_limits<int32_t>::min())};
}

// The most frequent non-zero vectors of the last P picture; on equal counts
// the smaller vector (x, then y) first. Counted in an open-addressed table of
// at least twice the macroblocks, so that it never fills; no key of a vector
// is 0, and the zero vector is not counted.
void FindFrequentVectors() {
  std::vector<VectorTally>& table = state.tally;
  const size_t size = std::bit_ceil(std::max<size_t>(2 * state.last.size(), 2));
  const int shift = 64 - std::countr_zero(size);
  table.assign(size, VectorTally{});
  for (const MotionVector& vector : state.last) {
    if (vector[0] == 0 && vector[1] == 0) continue;
    const int64_t key = OrderKey(vector);
    size_t slot = size_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> shift);
    while (table[slot].key != 0 && table[slot].key != key) slot = (slot + 1) & (size - 1);
    table[slot].key = key;
    ++table[slot].count;
  }
  VectorTally best[kFrequentVectors];
  state.frequentCount = 0;
  for (const VectorTally& entry : table) {
    if (entry.key == 0) continue;
    int place = state.frequentCount;
    while (place > 0 && (best[place - 1].count < entry.count ||
                         (best[place - 1].count == entry.count && best[place - 1].key > entry.key)))
      --place;
    if (place == kFrequentVectors) continue;
    for (int i = std::min(state.frequentCount, kFrequentVectors - 1); i > place; --i) best[i] = best[i - 1];
    best[place] = entry;
    state.frequentCount = std::min(state.frequentCount + 1, kFrequentVectors);
  }
  for (int i = 0; i < state.frequentCount; ++i) state.frequent[i] = VectorOf(best[i].key);
}

}  // namespace

void PrepareMotionPredictions() {
  const VideoState& v = gVideo;
  if (v.codedIndex == 0 || state.last.size() != size_t(v.mbCount)) {
    state = Predictions{};
    state.last.assign(v.mbCount, {0, 0});
    state.kept.assign(v.mbCount, {0, 0});
    state.search = ReducedSearchForProcessor();
  }
  CompleteLazyRows();
  if (v.pictureType != kBPicture) {
    state.previousAnchor = state.lastAnchor;
    state.lastAnchor = v.displayIndex;
  }
  // A P picture's forward reference is the anchor before it; a B picture
  // lies between the two newest anchors.
  state.frames[kForward] = v.displayIndex - state.previousAnchor;
  state.frames[kBackward] = -(state.lastAnchor - v.displayIndex);
  if (state.span > 0)
    for (int direction : {kForward, kBackward})
      for (int i = 0; i < state.frequentCount; ++i)
        state.frequentScaled[direction][i] = Scaled(state.frequent[i], state.frames[direction]);
  if (v.pictureType == kIPicture) return;
  // The forward reference is the anchor before the newest, or for a P
  // picture the one before itself; a B picture's backward one the newest.
  const Reduction wanted[3] = {{v.displayIndex, v.curOrg[kLuma]},
                               {state.previousAnchor, v.oldOrg[kLuma]},
                               {state.lastAnchor, v.newOrg[kLuma]}};
  const ReducedPicture* pictures[3] = {};
  ReducePictures(wanted, v.pictureType == kBPicture ? 3 : 2, pictures);
  state.current = pictures[0];
  state.references[kForward] = pictures[1];
  state.references[kBackward] = pictures[2];
}

int MotionPredictions(int mb, int direction, const MotionVector& left, MotionVector out[kMaxMotionPredictions]) {
  int count = 0;
  out[count++] = left;
  if (state.span > 0) {
    const int frames = state.frames[direction];
    out[count++] = Scaled(state.last[mb], frames);
    for (int i = 0; i < state.frequentCount; ++i) out[count++] = state.frequentScaled[direction][i];
  }
  if (state.lazy) ReduceLazyRow(mb / gVideo.mbWidth);
  out[count++] = ReducedSearch(mb, direction);
  return count;
}

void KeepMotion(int mb, const MotionVector& forward) { state.kept[mb] = forward; }

void FinishMotionPredictions() {
  CompleteLazyRows();
  if (gVideo.pictureType != kPPicture) return;
  state.last.swap(state.kept);
  state.span = state.frames[kForward];
  FindFrequentVectors();
}

}  // namespace tovik
