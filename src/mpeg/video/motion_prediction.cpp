#include "mpeg/video/motion_prediction.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "mpeg/mux/unit_queue.h"
#include "mpeg/video/video_state.h"

namespace tovik {
namespace {

// Quarter-size pictures are searched this far (in their own pels) around
// each macroblock for references M frames away (32 pels of the picture),
// nearer ones in proportion.
constexpr int kReducedRange = 8;
constexpr int kFrequentVectors = 2;

// A quarter-size picture, and for every place a 4 x 4 block fits, that
// block's rows packed in 16 bytes, so that a block's SAD is one load.
struct ReducedPicture {
  std::vector<uint8_t> pels;
  std::vector<uint8_t> blocks;
  int width = 0, height = 0;
};

struct Predictions {
  std::vector<MotionVector> last;  // the last P picture's forward vectors
  std::vector<MotionVector> kept;  // the current P picture's, while its rows run
  int span = 0;                    // frames the last P picture's vectors span
  int lastAnchor = 0;              // display index of the newest I or P picture
  int previousAnchor = 0;          // and of the one before it
  int frames[2] = {};              // this picture's forward and backward distances
  MotionVector frequent[kFrequentVectors] = {};
  int frequentCount = 0;
  ReducedPicture current, references[2];  // [forward, backward]
};

Predictions state;

// Each pel the rounded mean of a 4 x 4 square: rows summed as 16-bit lanes,
// then neighbouring lanes by pairs twice.
void Reduce(const uint8_t* plane, int width, int height, ReducedPicture& out) {
  out.width = width / 4;
  out.height = height / 4;
  out.pels.resize(size_t(out.width) * out.height);
  const __m128i zero = _mm_setzero_si128(), ones = _mm_set1_epi16(1), rounding = _mm_set1_epi32(8);
  for (int ry = 0; ry < out.height; ++ry) {
    const uint8_t* rows = plane + size_t(4 * ry) * width;
    uint8_t* dst = out.pels.data() + size_t(ry) * out.width;
    for (int x = 0; x < width; x += 8) {
      __m128i sum = zero;
      for (int r = 0; r < 4; ++r)
        sum = _mm_add_epi16(sum, _mm_unpacklo_epi8(
                                     _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows + size_t(r) * width + x)), zero));
      __m128i pairs = _mm_madd_epi16(sum, ones);  // 4 sums of 2 columns
      pairs = _mm_add_epi32(pairs, _mm_srli_epi64(pairs, 32));
      const __m128i means = _mm_srli_epi32(_mm_add_epi32(pairs, rounding), 4);
      dst[x / 4] = static_cast<uint8_t>(_mm_cvtsi128_si32(means));
      dst[x / 4 + 1] = static_cast<uint8_t>(_mm_cvtsi128_si32(_mm_srli_si128(means, 8)));
    }
  }
  out.blocks.resize(out.pels.size() * 16);
  for (int y = 0; y + 4 <= out.height; ++y)
    for (int x = 0; x + 4 <= out.width; ++x)
      for (int r = 0; r < 4; ++r)
        std::memcpy(&out.blocks[(size_t(y) * out.width + x) * 16 + 4 * r], &out.pels[size_t(y + r) * out.width + x], 4);
}

__m128i ReducedBlock(const ReducedPicture& p, int x, int y) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&p.blocks[(size_t(y) * p.width + x) * 16]));
}

int ReducedSad(__m128i block, const ReducedPicture& p, int x, int y) {
  const __m128i sums = _mm_sad_epu8(block, ReducedBlock(p, x, y));
  return _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
}

// The best displacement of the macroblock's quarter-size block, every one
// within the range; on equal sums the one nearer to no motion.
MotionVector ReducedSearch(int mb, int direction) {
  const VideoState& v = gVideo;
  const ReducedPicture& cur = state.current;
  const ReducedPicture& ref = state.references[direction];
  const int bx = 4 * (mb % v.mbWidth), by = 4 * (mb / v.mbWidth);
  const __m128i block = ReducedBlock(cur, bx, by);
  const int range =
      std::clamp((kReducedRange * std::abs(state.frames[direction]) + kAnchorDistance - 1) / kAnchorDistance, 2,
                 kReducedRange);
  int best = ReducedSad(block, ref, bx, by), bestX = 0, bestY = 0;
  for (int dy = std::max(-range, -by); dy <= std::min(range, ref.height - 4 - by); ++dy)
    for (int dx = std::max(-range, -bx); dx <= std::min(range, ref.width - 4 - bx); ++dx) {
      const int sad = ReducedSad(block, ref, bx + dx, by + dy);
      if (sad < best || (sad == best && dx * dx + dy * dy < bestX * bestX + bestY * bestY)) {
        best = sad;
        bestX = dx;
        bestY = dy;
      }
    }
  return {8 * bestX, 8 * bestY};
}

MotionVector Scaled(const MotionVector& vector, int frames) {
  return {static_cast<int>(std::lround(double(vector[0]) * frames / state.span)),
          static_cast<int>(std::lround(double(vector[1]) * frames / state.span))};
}

// The most frequent non-zero vectors of the last P picture.
void FindFrequentVectors() {
  std::map<MotionVector, int> counts;
  for (const MotionVector& vector : state.last)
    if (vector[0] != 0 || vector[1] != 0) ++counts[vector];
  std::vector<std::pair<int, MotionVector>> ranked;
  for (const auto& [vector, count] : counts) ranked.push_back({-count, vector});
  std::sort(ranked.begin(), ranked.end());
  state.frequentCount = std::min<int>(kFrequentVectors, static_cast<int>(ranked.size()));
  for (int i = 0; i < state.frequentCount; ++i) state.frequent[i] = ranked[i].second;
}

}  // namespace

void PrepareMotionPredictions() {
  const VideoState& v = gVideo;
  if (v.codedIndex == 0 || state.last.size() != size_t(v.mbCount)) {
    state = Predictions{};
    state.last.assign(v.mbCount, {0, 0});
    state.kept.assign(v.mbCount, {0, 0});
  }
  if (v.pictureType != kBPicture) {
    state.previousAnchor = state.lastAnchor;
    state.lastAnchor = v.displayIndex;
  }
  // A P picture's forward reference is the anchor before it; a B picture
  // lies between the two newest anchors.
  state.frames[kForward] = v.displayIndex - state.previousAnchor;
  state.frames[kBackward] = -(state.lastAnchor - v.displayIndex);
  FindFrequentVectors();
  if (v.pictureType != kIPicture) {
    Reduce(v.curOrg[kLuma], v.width, v.height, state.current);
    Reduce(v.oldOrg[kLuma], v.width, v.height, state.references[kForward]);
  }
  if (v.pictureType == kBPicture) Reduce(v.newOrg[kLuma], v.width, v.height, state.references[kBackward]);
}

int MotionPredictions(int mb, int direction, const MotionVector& left, MotionVector out[kMaxMotionPredictions]) {
  int count = 0;
  out[count++] = left;
  if (state.span > 0) {
    const int frames = state.frames[direction];
    out[count++] = Scaled(state.last[mb], frames);
    for (int i = 0; i < state.frequentCount; ++i) out[count++] = Scaled(state.frequent[i], frames);
  }
  out[count++] = ReducedSearch(mb, direction);
  return count;
}

void KeepMotion(int mb, const MotionVector& forward) { state.kept[mb] = forward; }

void FinishMotionPredictions() {
  if (gVideo.pictureType != kPPicture) return;
  state.last.swap(state.kept);
  state.span = state.frames[kForward];
}

}  // namespace tovik
