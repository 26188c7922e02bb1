// The predictions beyond the motion window: the fast searches of quarter-size
// pictures choose as the plain one, quarter-size pictures kept across
// pictures give the vectors of fresh ones, and the scaled and most frequent
// vectors of the last P picture follow their rounding and tie rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <list>
#include <random>
#include <string>
#include <vector>

#include "mpeg/mux/unit_queue.h"
#include "mpeg/video/block_sad.h"
#include "mpeg/video/motion_prediction.h"
#include "mpeg/video/reduced_search.h"
#include "mpeg/video/video_state.h"

namespace tovik {
namespace {

ReducedPicture Picture(int width, int height, uint8_t fill = 0) {
  ReducedPicture p;
  SizeReducedPicture(4 * width, 4 * height, p);
  std::fill(p.pels.begin(), p.pels.end(), fill);
  return p;
}

// Pels in [0, levels): few levels make many equal sums.
ReducedPicture RandomPicture(int width, int height, int levels, unsigned seed) {
  std::mt19937 rng(seed);
  ReducedPicture p = Picture(width, height);
  for (size_t i = 0; i < size_t(width) * height; ++i) p.pels[i] = uint8_t(rng() % levels);
  return p;
}

TEST(ReducedPicture, EachPelIsTheRoundedMeanOfItsSquare) {
  constexpr int W = 48, H = 32;
  std::mt19937 rng(5);
  std::vector<uint8_t> plane(W * H);
  for (uint8_t& v : plane) v = uint8_t(rng());
  // Sums ending in 8 round up, in 7 down; the largest sum stays whole.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      plane[size_t(r) * W + c] = r == 0 && c == 0 ? 8 : 0;
      plane[size_t(r) * W + 4 + c] = r == 0 && c == 0 ? 7 : 0;
      plane[size_t(r) * W + 8 + c] = 255;
    }
  ReducedPicture reduced;
  SizeReducedPicture(W, H, reduced);
  ASSERT_EQ(reduced.width, W / 4);
  ASSERT_EQ(reduced.height, H / 4);
  for (int row = H / 16 - 1; row >= 0; --row) ReduceMacroblockRow(plane.data(), W, row, reduced);
  EXPECT_EQ(reduced.pels[0], 1);
  EXPECT_EQ(reduced.pels[1], 0);
  EXPECT_EQ(reduced.pels[2], 255);
  for (int y = 0; y < H / 4; ++y)
    for (int x = 0; x < W / 4; ++x) {
      int sum = 0;
      for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) sum += plane[size_t(4 * y + r) * W + 4 * x + c];
      ASSERT_EQ(reduced.pels[size_t(y) * reduced.width + x], (sum + 8) / 16) << x << "," << y;
    }
}

std::vector<std::pair<std::string, ReducedSearchFunction>> FastSearches() {
  std::vector<std::pair<std::string, ReducedSearchFunction>> all = {{"packed", ReducedSearchPacked}};
  if (HaveMultipleSads()) all.push_back({"SSE4.1", ReducedSearchSse41});
  if (HaveWideVectors()) all.push_back({"wide", ReducedSearchWide});
  return all;
}

TEST(ReducedSearch, FastFormsChooseAsThePlainOne) {
  const struct {
    const char* what;
    int width, height, levels;
  } cases[] = {
      {"noise", 44, 36, 256},
      {"two levels: ties everywhere", 44, 36, 2},
      {"flat", 20, 12, 1},
      {"smaller than the window", 12, 8, 4},
      {"wider than a step of sixteen", 60, 16, 3},
  };
  for (const auto& c : cases) {
    const ReducedPicture cur = RandomPicture(c.width, c.height, c.levels, 1);
    const ReducedPicture ref = RandomPicture(c.width, c.height, c.levels, 2);
    for (const auto& [name, search] : FastSearches())
      for (int range : {1, 2, 3, 6, 8})
        for (int by = 0; by + 4 <= c.height; ++by)
          for (int bx = 0; bx + 4 <= c.width; ++bx) {
            const ReducedMatch plain = ReducedSearchPlain(cur, ref, bx, by, range);
            const ReducedMatch fast = search(cur, ref, bx, by, range);
            ASSERT_TRUE(plain.dx == fast.dx && plain.dy == fast.dy)
                << c.what << ", " << name << ", range " << range << " at " << bx << "," << by << ": plain "
                << plain.dx << "," << plain.dy << ", fast " << fast.dx << "," << fast.dy;
          }
  }
}

// Exact copies of the block in an empty reference: the smallest sum, then
// the nearest to no motion, then the first visited.
TEST(ReducedSearch, TiesGoToTheNearerThenToTheFirstVisited) {
  const struct {
    const char* what;
    std::vector<std::pair<int, int>> copies;
    int range;
    ReducedMatch expected;
  } cases[] = {
      {"no copy: no motion", {}, 8, {0, 0}},
      {"one copy", {{5, -7}}, 8, {5, -7}},
      {"the nearer of two", {{-1, -3}, {3, 0}}, 8, {3, 0}},
      {"equal distance, same row: the left one", {{2, 0}, {-2, 0}}, 8, {-2, 0}},
      {"equal distance: the upper row", {{0, 4}, {4, 0}}, 8, {4, 0}},
      {"at the corners of the widest window", {{8, 8}, {-8, 8}, {8, -8}}, 8, {8, -8}},
      {"within a smaller range", {{-7, 0}, {2, 2}}, 2, {2, 2}},
  };
  for (const auto& c : cases) {
    constexpr int bx = 12, by = 12;
    ReducedPicture cur = Picture(32, 32), ref = Picture(32, 32);
    const uint8_t pattern[16] = {200, 10, 90, 250, 30, 180, 60, 120, 240, 5, 140, 70, 100, 220, 15, 160};
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) {
        cur.pels[size_t(by + r) * 32 + bx + k] = pattern[4 * r + k];
        for (auto [dx, dy] : c.copies) ref.pels[size_t(by + dy + r) * 32 + bx + dx + k] = pattern[4 * r + k];
      }
    std::vector<std::pair<std::string, ReducedSearchFunction>> searches = FastSearches();
    searches.push_back({"plain", ReducedSearchPlain});
    for (const auto& [name, search] : searches) {
      const ReducedMatch m = search(cur, ref, bx, by, c.range);
      EXPECT_TRUE(m.dx == c.expected.dx && m.dy == c.expected.dy)
          << c.what << ", " << name << ": " << m.dx << "," << m.dy;
    }
  }
}

// A picture sequence through the module state, as the encoder codes it:
// I0 P3 B1 B2 P6 B4 B5, the anchors' planes swapping and the B pictures
// sharing one store, each picture's source copied into its store when coded.
class PredictionSequence : public ::testing::Test {
 protected:
  static constexpr int W = 96, H = 64, kColumns = W / 16, kRows = H / 16;

  // Smooth content moving 5 pels right and 3 up per frame.
  static std::vector<uint8_t> Frame(int d) {
    std::vector<uint8_t> p(size_t(W) * H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const double u = x - 5.0 * d, v = y + 3.0 * d;
        p[size_t(y) * W + x] = uint8_t(128 + 60 * std::sin(u * 0.23) * std::cos(v * 0.19) + 40 * std::sin((u + 2 * v) * 0.11));
      }
    return p;
  }

  struct Coded {
    int type, display;
  };
  static constexpr Coded kOrder[] = {{kIPicture, 0}, {kPPicture, 3}, {kBPicture, 1}, {kBPicture, 2},
                                     {kPPicture, 6}, {kBPicture, 4}, {kBPicture, 5}};

  // Every prediction of every macroblock of every picture; with `fresh` each
  // picture's planes are copies at addresses never used before.
  std::vector<MotionVector> Run(bool fresh) {
    std::vector<uint8_t> anchors[2] = {std::vector<uint8_t>(W * H), std::vector<uint8_t>(W * H)}, b(W * H);
    std::list<std::vector<uint8_t>> copies;
    const auto place = [&](const std::vector<uint8_t>& plane) {
      if (!fresh) return const_cast<uint8_t*>(plane.data());
      copies.push_back(plane);
      return copies.back().data();
    };
    std::vector<uint8_t>*oldAnchor = &anchors[0], *newAnchor = &anchors[1];
    std::vector<MotionVector> all;
    VideoState& v = gVideo;
    v = VideoState{};
    v.width = W;
    v.height = H;
    v.mbWidth = kColumns;
    v.mbHeight = kRows;
    v.mbCount = kColumns * kRows;
    for (int c = 0; c < int(std::size(kOrder)); ++c) {
      const auto [type, display] = kOrder[c];
      if (type != kBPicture) std::swap(oldAnchor, newAnchor);
      const std::vector<uint8_t> source = Frame(display);
      std::copy(source.begin(), source.end(), (type != kBPicture ? *newAnchor : b).begin());
      v.codedIndex = c;
      v.pictureType = type;
      v.displayIndex = display;
      v.oldOrg[kLuma] = place(*oldAnchor);
      v.newOrg[kLuma] = place(*newAnchor);
      v.curOrg[kLuma] = type == kBPicture ? place(b) : v.newOrg[kLuma];
      PrepareMotionPredictions();
      if (type != kIPicture)
        for (int direction : {kForward, kBackward}) {
          if (direction == kBackward && type != kBPicture) continue;
          for (int mb = 0; mb < v.mbCount; ++mb) {
            // A row whose macroblocks all match inside the window asks for
            // no predictions; the B pictures still search its quarter-size rows.
            if (type == kPPicture && mb / kColumns == 1) continue;
            MotionVector out[kMaxMotionPredictions];
            const int count = MotionPredictions(mb, direction, {2 * mb, -mb}, out);
            all.insert(all.end(), out, out + count);
            if (type == kPPicture) KeepMotion(mb, out[count - 1]);
          }
        }
      FinishMotionPredictions();
    }
    v = VideoState{};
    return all;
  }
};

TEST_F(PredictionSequence, QuarterSizePicturesKeptAcrossPicturesGiveTheVectorsOfFreshOnes) {
  const std::vector<MotionVector> kept = Run(false), fresh = Run(true);
  ASSERT_EQ(kept.size(), fresh.size());
  EXPECT_TRUE(kept == fresh);
  // Many point along the motion (left and down to the forward reference).
  int moving = 0;
  for (const MotionVector& vector : kept) moving += vector[0] < 0 && vector[1] > 0;
  EXPECT_GT(moving, int(kept.size()) / 8);
}

// I0, then a P picture two frames later whose vectors are set, then the B
// picture between them: one frame forward and one back, half the P span.
TEST(MotionPredictions, LastVectorsScaleWithHalvesAwayFromZeroAndTheMostFrequentComeFirst) {
  constexpr int W = 64, H = 64, kCount = (W / 16) * (H / 16);
  std::vector<uint8_t> plane(W * H, 128);
  VideoState& v = gVideo;
  v = VideoState{};
  v.width = W;
  v.height = H;
  v.mbWidth = W / 16;
  v.mbHeight = H / 16;
  v.mbCount = kCount;
  v.curOrg[kLuma] = v.oldOrg[kLuma] = v.newOrg[kLuma] = plane.data();
  // Two vectors four times each (the smaller first), one three times, the
  // zero vector most often of all but never among the frequent ones.
  const MotionVector kept[kCount] = {{3, -3}, {-1, 1}, {3, -3}, {0, 0},  {-1, 1}, {1, 5},  {3, -3}, {0, 0},
                                     {-1, 1}, {1, 5},  {0, 0},  {-1, 1}, {3, -3}, {1, 5},  {0, 0},  {0, 0}};
  const int types[3] = {kIPicture, kPPicture, kBPicture}, displays[3] = {0, 2, 1};
  for (int c = 0; c < 3; ++c) {
    v.codedIndex = c;
    v.pictureType = types[c];
    v.displayIndex = displays[c];
    PrepareMotionPredictions();
    if (types[c] == kPPicture)
      for (int mb = 0; mb < kCount; ++mb) KeepMotion(mb, kept[mb]);
    if (types[c] == kBPicture) {
      MotionVector out[kMaxMotionPredictions];
      ASSERT_EQ(MotionPredictions(0, kForward, {7, 7}, out), 5);
      EXPECT_EQ(out[0], (MotionVector{7, 7}));
      EXPECT_EQ(out[1], (MotionVector{2, -2}));   // 1.5 and -1.5
      EXPECT_EQ(out[2], (MotionVector{-1, 1}));   // -0.5 and 0.5
      EXPECT_EQ(out[3], (MotionVector{2, -2}));
      ASSERT_EQ(MotionPredictions(5, kBackward, {0, 0}, out), 5);
      EXPECT_EQ(out[1], (MotionVector{-1, -3}));  // -0.5 and -2.5
      EXPECT_EQ(out[2], (MotionVector{1, -1}));
      EXPECT_EQ(out[3], (MotionVector{-2, 2}));
    }
    FinishMotionPredictions();
  }
  v = VideoState{};
}

}  // namespace
}  // namespace tovik
