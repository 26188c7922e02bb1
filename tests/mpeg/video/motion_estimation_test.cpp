// Motion estimation: packed and portable measures agree, the search finds
// known displacements, the tie and edge rules hold, and the macroblock
// decisions follow the worked examples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "mpeg/mux/unit_queue.h"
#include "mpeg/video/block_sad.h"
#include "mpeg/video/motion_estimation.h"
#include "mpeg/video/video_kernels.h"
#include "mpeg/video/video_state.h"

namespace tovik {
namespace {

// A luma plane of width x height with stride width.
struct Plane {
  // Sizes in samples; the stride always equals width, so row y starts at pixels[y * width].
  int width, height;
  std::vector<uint8_t> pixels;
  // Every one of the w * h samples starts at fill, so planes are flat until a test writes into
  // them.
  Plane(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}
  // Row-major access with the plane's own width as stride; x and y must lie inside the plane.
  uint8_t& at(int x, int y) { return pixels[size_t(y) * width + x]; }
  uint8_t* data() { return pixels.data(); }
  const uint8_t* data() const { return pixels.data(); }
  // Pointer to sample (x, y), used as the top-left corner of a 16 x 16 block read with stride
  // width.
  const uint8_t* block(int x, int y) const { return pixels.data() + size_t(y) * width + x; }
};

// Each sample is the low byte of a Mersenne Twister output, so the same seed always gives the same
// plane and a failure can be repeated.
Plane Noise(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  Plane p(w, h);
  for (uint8_t& v : p.pixels) v = uint8_t(rng());
  return p;
}

// Smooth content: the coarse grid lands near the best and the 3 x 3 step finds it.
Plane Smooth(int w, int h) {
  // The samples stay within 128 ± (60 + 40), that is 28 to 228, so the cast never wraps and needs
  // no clamp.
  Plane p(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p.at(x, y) = uint8_t(128 + 60 * std::sin(x * 0.21) * std::cos(y * 0.17) + 40 * std::sin((x + 2 * y) * 0.09));
  return p;
}

// cur(x, y) = ref(x + dx, y + dy) where it exists.
Plane Shifted(const Plane& ref, int dx, int dy) {
  Plane p(ref.width, ref.height);
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) {
      // Coordinates are clamped, so beyond the edge the border sample repeats. With dx = 2,
      // columns width - 2 and width - 1 both copy ref column width - 1, and only blocks whose
      // source lies inside the plane match exactly.
      const int sx = std::clamp(x + dx, 0, ref.width - 1), sy = std::clamp(y + dy, 0, ref.height - 1);
      p.at(x, y) = ref.pixels[size_t(sy) * ref.width + sx];
    }
  return p;
}

// The packed measures with the wider row scans this processor has.
std::vector<MotionMeasures> FastMeasures() {
  // The two fixed tables come first. Each wider row scan the processor offers then adds a copy of
  // kPackedMeasures with only scanRow replaced.
  std::vector<MotionMeasures> all = {kPackedMeasures, kVariant3Measures};
  for (auto [have, scan] : {std::pair{HaveWideVectors(), &ScanRowWide}, std::pair{HaveVeryWideVectors(), &ScanRowVeryWide}})
    if (have) {
      all.push_back(kPackedMeasures);
      all.back().scanRow = scan;
    }
  if (HaveWideVectors()) {
    all.back().nineHalfPelSads = NineHalfPelSadsWide;
    all.back().sse = SseWide;
    all.back().interpolatedSse = InterpolatedSseWide;
    all.back().activity = ActivityWide;
  }
  if (HaveVeryWideVectors()) {
    all.push_back(all.back());
    all.back().nineHalfPelSads = NineHalfPelSadsVeryWide;
    all.back().sse = SseVeryWide;
    all.back().interpolatedSse = InterpolatedSseVeryWide;
    all.back().activity = ActivityVeryWide;
  }
  return all;
}

TEST(BlockMeasures, PackedAndPortableAgreeOnRandomBlocks) {
  std::mt19937 rng(1);
  const int stride = 48;
  for (int trial = 0; trial < 4000; ++trial) {
    std::vector<uint8_t> cur(size_t(stride) * 18), ref(size_t(stride) * 18), other(size_t(stride) * 18);
    // Mostly close blocks so that early exits happen at different rows.
    const int spread = trial % 4 == 0 ? 256 : 1 + int(rng() % 24);
    for (size_t i = 0; i < cur.size(); ++i) {
      cur[i] = uint8_t(rng());
      ref[i] = uint8_t(std::clamp(int(cur[i]) + int(rng() % spread) - spread / 2, 0, 255));
      other[i] = uint8_t(rng());
    }
    // 65536 is above the largest possible SAD of 256 * 255 = 65280, so every third trial never
    // exits early.
    const int limit = trial % 3 == 0 ? 65536 : int(rng() % 3000);
    // Four bits of the trial number pick the half-pel flags of both references, so all 16
    // combinations recur across trials.
    const int hx = trial & 1, hy = (trial >> 1) & 1, bhx = (trial >> 2) & 1, bhy = (trial >> 3) & 1;
    for (const MotionMeasures& fast : FastMeasures()) {
      const MotionMeasures* m = &fast;
      const MotionMeasures& p = kPortableMeasures;
      // The reference is offset by one sample so the block starts at a different address than the
      // current one.
      ASSERT_EQ(m->sad(cur.data(), ref.data() + 1, stride, limit), p.sad(cur.data(), ref.data() + 1, stride, limit));
      ASSERT_EQ(m->halfPelSad(cur.data(), ref.data(), stride, hx, hy, limit),
                p.halfPelSad(cur.data(), ref.data(), stride, hx, hy, limit));
      ASSERT_EQ(m->sse(cur.data(), ref.data(), stride, hx, hy), p.sse(cur.data(), ref.data(), stride, hx, hy));
      ASSERT_EQ(m->interpolatedSse(cur.data(), ref.data(), hx, hy, other.data(), bhx, bhy, stride),
                p.interpolatedSse(cur.data(), ref.data(), hx, hy, other.data(), bhx, bhy, stride));
      ASSERT_EQ(m->activity(cur.data(), stride), p.activity(cur.data(), stride));
    }
  }
}

// Row scans of every length and step, from any best so far, on blocks with
// many equal and zero SADs: the same best, position and end as the plain scan.
// Rows reach past 64 candidates and up to the plane's last sample.
TEST(BlockMeasures, RowScansMakeTheSameChoicesAsThePlainScan) {
  std::mt19937 rng(5);
  const int stride = 160, rows = 40;
  for (int trial = 0; trial < 6000; ++trial) {
    std::vector<uint8_t> source(size_t(stride) * rows);
    // Every fifth trial uses only the values 100 and 101, which gives many equal SADs; the others
    // use 1 to 40 levels, and one level makes every SAD zero.
    const int levels = trial % 5 == 0 ? 2 : 1 + int(rng() % 40);
    for (uint8_t& v : source) v = uint8_t(100 + rng() % levels);
    // The block's home lies at x in 16..31 and y in 8..15, away from the plane's first columns and
    // rows.
    const int x = 16 + int(rng() % 16), y = 8 + int(rng() % 8);
    std::vector<uint8_t> cur(size_t(stride) * 16);
    for (int r = 0; r < 16; ++r)
      for (int i = 0; i < 16; ++i) cur[size_t(r) * stride + i] = source[size_t(y + r) * stride + x + i + trial % 3];
    const int step = 1 + trial % 2, fromX = int(rng() % 16);
    // Every seventh trial runs to stride - 16, the last column where a 16-wide block still fits,
    // and scans row rows - 16, touching the plane's final sample. The other trials scan up to 23
    // or 99 columns beyond fromX.
    const int toX = trial % 7 == 0 ? stride - 16 : fromX + int(rng() % (trial / 2 % 2 ? 24 : 100));
    const int cy = trial % 7 == 0 ? rows - 16 : int(rng() % (rows - 15));
    // A best of 65536 lets any candidate replace it; a random best below 800 may already beat
    // every candidate, so the scan must then keep the starting position.
    const int best = trial % 4 == 0 ? 65536 : int(rng() % 800);
    // Both states start from identical values, so any difference after the scan comes only from
    // the scan.
    IntegerSearchState expected{cur.data(), source.data(), stride, x, y, x, y, best};
    const bool expectedEnd = kPortableMeasures.scanRow(expected, cy, fromX, toX, step);
    for (const MotionMeasures& m : FastMeasures()) {
      IntegerSearchState s{cur.data(), source.data(), stride, x, y, x, y, best};
      ASSERT_EQ(m.scanRow(s, cy, fromX, toX, step), expectedEnd) << trial;
      ASSERT_EQ(s.best, expected.best) << trial;
      ASSERT_EQ(s.bestX, expected.bestX) << trial;
      ASSERT_EQ(s.bestY, expected.bestY) << trial;
    }
  }
}

// The nine half-pel SADs at once equal the nine single ones, also where the
// block's neighbourhood touches the first and last samples of the plane.
TEST(BlockMeasures, NineHalfPelSadsEqualTheSingleOnes) {
  std::mt19937 rng(9);
  const int width = 40, height = 34;
  for (int trial = 0; trial < 2000; ++trial) {
    // Odd sums in all combinations where the samples differ by little.
    const int spread = trial % 3 == 0 ? 256 : 1 + int(rng() % 6);
    std::vector<uint8_t> ref(size_t(width) * height), cur(size_t(width) * height);
    const int base = int(rng() % 250);
    for (uint8_t& v : ref) v = uint8_t(std::min(255, base + int(rng() % spread)));
    for (uint8_t& v : cur) v = uint8_t(std::min(255, base + int(rng() % spread)));
    // x cycles through 1, where the up-left neighbour reaches column 0, and width - 17, where x +
    // 16 is the last column width - 1, and otherwise a random column in between. y does the same
    // with rows.
    const int x = trial % 4 == 0 ? 1 : trial % 4 == 1 ? width - 17 : 1 + int(rng() % (width - 17));
    const int y = trial % 4 == 0 ? 1 : trial % 4 == 1 ? height - 17 : 1 + int(rng() % (height - 17));
    const uint8_t* at = ref.data() + y * width + x;
    int expected[9];
    kPortableMeasures.nineHalfPelSads(cur.data(), at, width, expected);
    for (int k = 0; k < 9; ++k) {
      // k runs row by row over the 3 x 3 offsets: k = 0 is (-1, -1), half a pel up and left; k = 4
      // is (0, 0); k = 8 is (+1, +1).
      const int dx = k % 3 - 1, dy = k / 3 - 1;
      // A negative half step starts one sample left or up with the flag set, so the average spans
      // at - 1 and at. dx & 1 is 1 for both -1 and +1 and 0 for 0.
      const uint8_t* corner = at + (dy < 0 ? -width : 0) + (dx < 0 ? -1 : 0);
      ASSERT_EQ(expected[k], kPortableMeasures.halfPelSad(cur.data(), corner, width, dx & 1, dy & 1, 65536)) << k;
    }
    for (const MotionMeasures& m : FastMeasures()) {
      int sads[9];
      m.nineHalfPelSads(cur.data(), at, width, sads);
      for (int k = 0; k < 9; ++k) ASSERT_EQ(sads[k], expected[k]) << trial << " position " << k;
    }
  }
}

TEST(BlockMeasures, EarlyExitReturnsThePartialSumOfTheRowThatPassedTheLimit) {
  const int stride = 16;
  // Each row of 16 samples differs by exactly 1, so the sum grows by 16 per row and the full block
  // sums to 256.
  std::vector<uint8_t> cur(256, 0), ref(256, 1);  // every row adds 16
  for (const MotionMeasures* m : {&kPackedMeasures, &kPortableMeasures}) {
    EXPECT_EQ(m->sad(cur.data(), ref.data(), stride, 65536), 256);
    // The limit is checked after each row: after row 3 the sum is 48, which is above 40, so that
    // partial sum is returned.
    EXPECT_EQ(m->sad(cur.data(), ref.data(), stride, 40), 48);  // stops after row 3
    // After row 3 the sum of 48 is not above 48, so the scan goes on and stops after row 4 at 64.
    EXPECT_EQ(m->sad(cur.data(), ref.data(), stride, 48), 64);  // 48 is not above 48
    // A half-pel average of samples that are all 1 is 1, so the first row already gives 16, which
    // is above the limit 0.
    EXPECT_EQ(m->halfPelSad(cur.data(), ref.data(), stride, 1, 1, 0), 16);
  }
}

TEST(BlockMeasures, ActivityIs256TimesTheVariance) {
  // Bright blocks square a luma sum of up to 65280.
  std::vector<uint8_t> flat(256, 77), white(256, 255), halves(256), extremes(256);
  for (int i = 0; i < 256; ++i) {
    // Mean 5 and every sample 5 away from it: variance 25, so activity 256 * 25 = 6400.
    halves[i] = i < 128 ? 0 : 10;      // variance 25
    // The sum is 128 * 255 and the sum of squares is 128 * 255 * 255. Activity is sum of squares
    // minus sum squared over 256, which is 4161600, equal to 256 * 127.5^2.
    extremes[i] = i < 128 ? 0 : 255;   // variance 127.5^2
  }
  std::vector<MotionMeasures> all = FastMeasures();
  all.push_back(kPortableMeasures);
  for (const MotionMeasures& measures : all) {
    const MotionMeasures* m = &measures;
    EXPECT_EQ(m->activity(flat.data(), 16), 0);
    // The white block's sum 65280, squared, is about 4.26e9, above the signed 32-bit range, yet
    // its activity must still come out zero.
    EXPECT_EQ(m->activity(white.data(), 16), 0);
    EXPECT_EQ(m->activity(halves.data(), 16), 256 * 25);
    EXPECT_EQ(m->activity(extremes.data(), 16), 128 * 255 * 255 - 128 * 255 * 128 * 255 / 256);
  }
}

TEST(MotionSearch, PackedAndPortableMeasuresFindTheSameVectors) {
  // Smooth content with noise: many near-ties and early exits.
  Plane reference = Smooth(96, 80), reconstructed = Smooth(96, 80);
  std::mt19937 rng(31);
  // The reference gets ±4 noise and the reconstruction ±2, so the two planes differ and both the
  // integer step and the half-pel step see near-ties.
  for (uint8_t& v : reference.pixels) v = uint8_t(std::clamp(int(v) + int(rng() % 9) - 4, 0, 255));
  for (uint8_t& v : reconstructed.pixels) v = uint8_t(std::clamp(int(v) + int(rng() % 5) - 2, 0, 255));
  // The current picture is the clean content moved by (2, -3), so the best vectors lie near that
  // shift without being exact.
  const Plane cur = Shifted(Smooth(96, 80), 2, -3);
  // All 6 x 5 macroblock positions of the 96 x 80 plane, edges included, for both search modes.
  for (int y = 0; y <= 64; y += 16)
    for (int x = 0; x <= 80; x += 16)
      for (bool coarse : {false, true}) {
        const MotionSearchResult portable = SearchReference(cur.block(x, y), reference.data(), reconstructed.data(),
                                                            96, 80, x, y, 9, coarse, kPortableMeasures);
        for (const MotionMeasures& m : FastMeasures()) {
          const MotionSearchResult packed =
              SearchReference(cur.block(x, y), reference.data(), reconstructed.data(), 96, 80, x, y, 9, coarse, m);
          EXPECT_EQ(packed.x2, portable.x2) << x << "," << y;
          EXPECT_EQ(packed.y2, portable.y2) << x << "," << y;
          EXPECT_EQ(packed.sad, portable.sad) << x << "," << y;
        }
      }
}

// Flat areas, repeated tiles and sparse noise: many equal SADs and many exact
// matches, where the order rules decide.
TEST(MotionSearch, PackedOrderRulesMatchTheRowByRowVisitOnTiesAndExactMatches) {
  std::mt19937 rng(77);
  for (int picture = 0; picture < 6; ++picture) {
    Plane reference(96, 96), cur(96, 96);
    // Tile sizes 2 to 5 make checkerboards whose exact matches repeat at many offsets inside each
    // window.
    const int tile = 2 + picture % 4;
    for (int y = 0; y < 96; ++y)
      for (int x = 0; x < 96; ++x) {
        // The current picture is the pattern moved by one pel, so exact
        // matches repeat every other tile.
        reference.at(x, y) = uint8_t(((x / tile) + (y / tile)) % 2 ? 90 : 100);
        // The current pattern reads column x + 1, one pel away from the reference.
        cur.at(x, y) = uint8_t((((x + 1) / tile) + (y / tile)) % 2 ? 90 : 100);
      }
    // Pictures 0 and 3 stay clean; the others get 200 or 400 random samples flipped by 1 to 3 in
    // each plane, which breaks only some of the exact matches.
    for (int i = 0; i < 200 * (picture % 3); ++i) {
      reference.at(int(rng() % 96), int(rng() % 96)) ^= uint8_t(1 + rng() % 3);
      cur.at(int(rng() % 96), int(rng() % 96)) ^= uint8_t(1 + rng() % 3);
    }
    for (int y = 0; y <= 80; y += 16)
      for (int x = 0; x <= 80; x += 16)
        for (int range : {3, 9, 12})
          for (bool coarse : {false, true}) {
            // The same plane serves as the search reference and as the reconstruction, so the
            // half-pel step refines on the plane the integer step searched.
            const MotionSearchResult portable = SearchReference(cur.block(x, y), reference.data(), reference.data(),
                                                                96, 96, x, y, range, coarse, kPortableMeasures);
            for (const MotionMeasures& m : FastMeasures()) {
              const MotionSearchResult packed = SearchReference(cur.block(x, y), reference.data(), reference.data(),
                                                                96, 96, x, y, range, coarse, m);
              ASSERT_EQ(packed.x2, portable.x2) << picture << ": " << x << "," << y << " r=" << range << coarse;
              ASSERT_EQ(packed.y2, portable.y2) << picture << ": " << x << "," << y << " r=" << range << coarse;
              ASSERT_EQ(packed.sad, portable.sad);
            }
          }
  }
}

// Block position, true displacement in pels, search range, and whether the coarse grid is used.
struct SearchCase {
  const char* name;
  int x, y, dx, dy, range;
  bool coarse;
};

TEST(MotionSearch, FindsKnownDisplacements) {
  const Plane reference = Smooth(96, 80);
  const SearchCase cases[] = {
      {"interior, coarse grid, odd shift", 32, 32, 3, -1, 9, true},
      {"interior, coarse grid, even shift", 32, 32, -4, 2, 9, true},
      {"interior, exhaustive", 32, 32, 5, 3, 9, false},
      {"window cut by the left edge", 0, 32, 2, -3, 9, true},
      {"top-left macroblock", 0, 0, 1, 2, 3, true},
      {"bottom-right macroblock", 80, 64, -3, -2, 3, true},
      {"no motion", 48, 16, 0, 0, 9, true},
  };
  for (const SearchCase& c : cases) {
    // With cur(x, y) = ref(x + dx, y + dy), the match lies at (x + dx, y + dy), so x2 is 2 * (x +
    // dx) in half-pels and the SAD is zero.
    const Plane cur = Shifted(reference, c.dx, c.dy);
    for (const MotionMeasures* m : {&kPackedMeasures, &kVariant3Measures}) {
      const MotionSearchResult r = SearchReference(cur.block(c.x, c.y), reference.pixels.data(),
                                                   reference.pixels.data(), 96, 80, c.x, c.y, c.range, c.coarse, *m);
      EXPECT_EQ(r.x2 - 2 * c.x, 2 * c.dx) << c.name;
      EXPECT_EQ(r.y2 - 2 * c.y, 2 * c.dy) << c.name;
      EXPECT_EQ(r.sad, 0) << c.name;
    }
  }
}

TEST(MotionSearch, RefinesToHalfPelOnTheReconstruction) {
  // The source places the block at (+2, +1); the reconstruction matches half
  // a pel further right.
  const Plane reconstructed = Noise(64, 64, 6);
  Plane source = Smooth(64, 64);
  Plane cur = Noise(64, 64, 7);
  for (int y = 16; y < 32; ++y)
    for (int x = 16; x < 32; ++x) {
      const uint8_t* r = reconstructed.block(x + 2, y + 1);
      // Each current sample is the rounded average of reconstructed (x + 2, y + 1) and (x + 3, y +
      // 1): a horizontal half-pel at (+2.5, +1).
      cur.at(x, y) = uint8_t((r[0] + r[1] + 1) >> 1);
      // The source holds the block exactly at (+2, +1), so the integer search lands on (18, 17).
      // Refinement on the reconstruction then adds half a pel right: x2 = 2 * 18 + 1 = 37, y2 = 2
      // * 17 = 34.
      source.at(x + 2, y + 1) = cur.at(x, y);
    }
  for (bool coarse : {false, true}) {
    const MotionSearchResult r = SearchReference(cur.block(16, 16), source.data(), reconstructed.data(), 64, 64,
                                                 16, 16, 3, coarse, kPackedMeasures);
    EXPECT_EQ(r.x2, 37);
    EXPECT_EQ(r.y2, 34);
    EXPECT_EQ(r.sad, 0);
  }
}

TEST(MotionSearch, ColocatedMatchSkipsTheIntegerSearchButStillRefines) {
  Plane source = Noise(64, 64, 4);
  // The reconstruction matches best half a pel up and left of (16, 16).
  Plane reconstructed = Noise(64, 64, 5);
  Plane cur = source;
  // Source and current agree inside the block, so the zero vector matches the source exactly. Each
  // value is the rounded four-sample average of the reconstruction at (x - 1..x, y - 1..y), so
  // refinement gives x2 = y2 = 2 * 16 - 1 = 31.
  for (int y = 16; y < 32; ++y)
    for (int x = 16; x < 32; ++x)
      cur.at(x, y) = source.at(x, y) = uint8_t((reconstructed.at(x - 1, y - 1) + reconstructed.at(x, y - 1) +
                                                reconstructed.at(x - 1, y) + reconstructed.at(x, y) + 2) >> 2);
  const MotionSearchResult r =
      SearchReference(cur.block(16, 16), source.data(), reconstructed.data(), 64, 64, 16, 16, 9, true, kPackedMeasures);
  EXPECT_EQ(r.x2, 31);
  EXPECT_EQ(r.y2, 31);
}

// On a flat reconstruction the nine half-pel SADs are equal: the first one
// visited, half a pel up and left, wins, also when all nine match exactly.
TEST(MotionSearch, HalfPelTiesGoToTheFirstVisited) {
  const Plane reconstructed(64, 64, 100);
  // With 101 every position's SAD is 256 * 1; with 100 every one is zero. Either way all nine are
  // equal, so only the visiting order decides.
  for (const uint8_t value : {uint8_t(101), uint8_t(100)}) {
    const Plane source(64, 64, value), cur(64, 64, value);
    for (const MotionMeasures& m : FastMeasures()) {
      const MotionSearchResult r =
          SearchReference(cur.block(16, 16), source.data(), reconstructed.data(), 64, 64, 16, 16, 9, true, m);
      EXPECT_EQ(r.x2, 31) << int(value);
      EXPECT_EQ(r.y2, 31) << int(value);
      EXPECT_EQ(r.sad, 256 * (value - 100)) << int(value);
    }
  }
}

TEST(MotionSearch, TiesGoToTheNearerCandidateThenToTheFirstVisited) {
  struct Case {
    const char* name;
    int firstX, firstY, secondX, secondY;  // in visiting order
    int expectX, expectY;
  };
  // The first copy is 18 rows away from (32, 32) and the second 16, so the second wins despite
  // coming later. Range 18 is just enough to reach row 14.
  const Case cases[] = {
      {"visited first but farther: the nearer one replaces it", 32, 14, 32, 48, 32, 48},
      {"equal distance: the left one, visited first, stays", 16, 32, 48, 32, 16, 32},
      {"equal distance: the upper one, visited first, stays", 32, 16, 32, 48, 32, 16},
  };
  for (const Case& c : cases) {
    Plane reference = Noise(96, 96, 8);
    const Plane cur = Noise(96, 96, 9);
    // Two copies of the current block, each one off in every sample.
    for (auto [bx, by] : {std::pair{c.firstX, c.firstY}, std::pair{c.secondX, c.secondY}})
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
          const uint8_t s = cur.block(32 + x, 32 + y)[0];
          // Every copied sample is off by exactly one (down by one at 255), so both copies have
          // SAD 256 and tie.
          reference.at(bx + x, by + y) = uint8_t(s < 255 ? s + 1 : s - 1);
        }
    const MotionSearchResult r = SearchReference(cur.block(32, 32), reference.data(), reference.data(), 96, 96, 32,
                                                 32, 18, false, kPackedMeasures);
    EXPECT_EQ(r.x2, 2 * c.expectX) << c.name;
    EXPECT_EQ(r.y2, 2 * c.expectY) << c.name;
    EXPECT_EQ(r.sad, 256) << c.name;
  }
}

TEST(MotionSearch, StaysInsideThePictureAtItsCorners) {
  const Plane reference = Noise(48, 48, 12);
  const Plane cur = Noise(48, 48, 13);  // matches nothing: the search wanders
  for (auto [x, y] : {std::pair{0, 0}, std::pair{32, 32}, std::pair{0, 32}, std::pair{32, 0}}) {
    for (bool coarse : {false, true}) {
      const MotionSearchResult r = SearchReference(cur.block(x, y), reference.pixels.data(),
                                                   reference.pixels.data(), 48, 48, x, y, 9, coarse, kPackedMeasures);
      EXPECT_GE(r.x2, 0);
      EXPECT_GE(r.y2, 0);
      // 32 is the last block position inside a 48-sample plane, so 2 * 32 is the largest x2 and
      // y2.
      EXPECT_LE(r.x2, 2 * 32);
      EXPECT_LE(r.y2, 2 * 32);
      // The integer range of 9 pels is 18 half-pels, and refinement may add one more half-pel.
      EXPECT_LE(std::abs(r.x2 - 2 * x), 2 * 9 + 1);
      EXPECT_LE(std::abs(r.y2 - 2 * y), 2 * 9 + 1);
    }
  }
}

TEST(MotionSearch, CoarseGridFindsOffGridMatchesOfSmoothContentButCanMissInNoise) {
  // The grid starts at x - r = 23 (odd columns and rows); (30, 36) is off it
  // and the 3 x 3 step has to find it.
  const Plane smooth = Smooth(80, 80);
  // The shift of (-2, 4) puts the match at (30, 36), two columns and four rows off the odd-aligned
  // coarse grid.
  const Plane smoothCur = Shifted(smooth, -2, 4);
  for (int variant : {0, 1, 3}) {
    // Each variant's own search mode and measures are used, so the coarse-to-fine path of variants
    // 0 and 1 is tested along with variant 3.
    const VideoKernels kernels = VideoKernelsFor(variant, 0);
    const MotionSearchResult r = SearchReference(smoothCur.block(32, 32), smooth.data(), smooth.data(), 80, 80, 32,
                                                 32, 9, kernels.bCoarseToFineSearch, kernels.measures);
    EXPECT_EQ(r.x2, 2 * 30) << variant;
    EXPECT_EQ(r.y2, 2 * 36) << variant;
  }
  // In pure noise only the exhaustive search (variant 3) is sure to find it.
  const Plane noise = Noise(80, 80, 21);
  const Plane noiseCur = Shifted(noise, -2, 4);
  const VideoKernels portable = VideoKernelsFor(3, 0);
  const MotionSearchResult full = SearchReference(noiseCur.block(32, 32), noise.data(), noise.data(), 80, 80, 32,
                                                  32, 9, portable.bCoarseToFineSearch, portable.measures);
  EXPECT_EQ(full.x2, 2 * 30);
  EXPECT_EQ(full.y2, 2 * 36);
}

TEST(MotionDecision, PMacroblocks) {
  struct Case {
    const char* name;
    int activity, vmc, e0, expected;
  };
  const Case cases[] = {
      {"worse than its own variance: intra", 3000, 3001, 9000, kMbIntra},
      {"equal to the variance: not intra", 3000, 3000, 9000, kMbForward},
      {"above the variance but below 2304: not intra", 100, 2303, 9000, kMbForward},
      {"zero vector clearly worse: found vector", 100000, 2000, 2501, kMbForward},
      {"zero vector within 5/4: zero vector", 100000, 2000, 2500, 0},
      {"zero vector below 2304 though a better vector exists", 100000, 100, 2303, 0},
      {"zero vector at 2304 and worse: found vector", 100000, 100, 2304, kMbForward},
  };
  // The table shows the thresholds. Intra needs vmc above activity and not below 2304. The zero
  // vector is kept while e0 is at most 5/4 of vmc (2000 * 5 / 4 = 2500) or below 2304.
  for (const Case& c : cases) EXPECT_EQ(ChoosePMacroblock(c.activity, c.vmc, c.e0), c.expected) << c.name;
}

TEST(MotionDecision, BMacroblocks) {
  struct Case {
    const char* name;
    int activity, forward, backward, interpolated, expected;
  };
  const Case cases[] = {
      {"forward best", 99999, 100, 200, 150, kMbForward},
      {"forward equal to interpolated: forward", 99999, 150, 200, 150, kMbForward},
      {"forward equal to backward: forward", 99999, 150, 150, 200, kMbForward},
      {"interpolated best", 99999, 300, 200, 150, kMbForward | kMbBackward},
      {"backward equal to interpolated, both below forward: backward", 99999, 300, 150, 150, kMbBackward},
      {"backward best", 99999, 300, 100, 150, kMbBackward},
      {"best above activity and 2304: intra", 2500, 2600, 2700, 2800, kMbIntra},
      {"best above activity below 2304: predicted", 100, 2000, 2700, 2800, kMbForward},
  };
  // The table keeps the tie order forward, then backward, then interpolated, and intra only when
  // the best error is above activity and not below 2304.
  for (const Case& c : cases)
    EXPECT_EQ(ChooseBMacroblock(c.activity, c.forward, c.backward, c.interpolated), c.expected) << c.name;
}

// The whole picture through the module state: 4 x 3 macroblocks.
class MotionPicture : public ::testing::Test {
 protected:
  // 64 x 48 luma gives 4 x 3 = 12 macroblocks.
  static constexpr int W = 64, H = 48;
  // newPicture(x) = oldPicture(x + 4): the new anchor shows the content moved four pels left.
  Plane oldPicture = Smooth(W, H), newPicture = Shifted(Smooth(W, H), 4, 0);
  // current(x, y) = old(x + 2, y - 2), so the forward vector is (4, -4) in half-pels.
  Plane current = Shifted(Smooth(W, H), 2, -2);
  std::vector<_MB_INFO> records = std::vector<_MB_INFO>(12);

  void SetUp() override {
    VideoState& v = gVideo;
    // gVideo is global, so each test starts from a default state instead of what earlier tests
    // left.
    v = VideoState{};
    v.width = W;
    v.height = H;
    v.mbWidth = 4;
    v.mbHeight = 3;
    v.mbCount = 12;
    // gVideo points into planes and records owned by the fixture; TearDown resets it so that
    // nothing refers to them after the fixture is destroyed.
    v.mbInfo = records.data();
    v.curOrg[kLuma] = current.data();
    v.oldOrg[kLuma] = v.oldRef[kLuma] = oldPicture.data();
    v.newOrg[kLuma] = v.newRef[kLuma] = newPicture.data();
    // Forward and backward get different horizontal ranges; the vertical ranges stay at the
    // default state's values.
    v.searchRange[kForward][kHorizontal] = 9;
    v.searchRange[kBackward][kHorizontal] = 6;
  }
  void TearDown() override { gVideo = VideoState{}; }
};

TEST_F(MotionPicture, IPictureIsAllIntraWithActivityAsError) {
  gVideo.pictureType = 1;
  MotionEstimatePicture();
  for (int mb = 0; mb < 12; ++mb) {
    EXPECT_EQ(records[mb].nType, kMbIntra);
    const int x = 16 * (mb % 4), y = 16 * (mb / 4);
    // In this picture the prediction error of each intra macroblock is its own activity.
    EXPECT_EQ(records[mb].nPredictionError, kPortableMeasures.activity(current.block(x, y), W));
  }
}

TEST_F(MotionPicture, PPictureFindsTheMotionOfInteriorMacroblocks) {
  gVideo.pictureType = 2;
  for (int variant : {0, 3}) {
    gVideo.kernels = VideoKernelsFor(variant, 0);
    MotionEstimatePicture();
    // Macroblocks 5 and 6 are columns 1 and 2 of the middle row.
    for (int mb : {5, 6}) {  // rows with room above and below
      EXPECT_EQ(records[mb].nType, kMbForward) << mb;
      EXPECT_EQ(records[mb].nMotionType, kMotionFrame);
      EXPECT_EQ(records[mb].nMotionVector[kForward][0][0], 4) << mb;
      EXPECT_EQ(records[mb].nMotionVector[kForward][0][1], -4) << mb;
      EXPECT_EQ(records[mb].nPredictionError, 0);
    }
  }
}

TEST_F(MotionPicture, BPictureInterpolatesWhenBothReferencesHelp) {
  // Halfway between the old picture and the new one (shifted 4 right): the
  // old one at +2 and the new one at -2 match; forward wins the tie.
  gVideo.pictureType = 3;
  // current = old moved by +2 pels, which also equals new moved by -2. Both references match
  // exactly, and so does their average, so the tie rules pick forward with vector (4, 0).
  current = Shifted(Smooth(W, H), 2, 0);
  // The assignment may move the samples, so the pointer is set again before the search.
  gVideo.curOrg[kLuma] = current.data();
  MotionEstimatePicture();
  for (int mb : {5, 6}) {
    EXPECT_EQ(records[mb].nType, kMbForward) << mb;
    EXPECT_EQ(records[mb].nMotionVector[kForward][0][0], 4);
    EXPECT_EQ(records[mb].nMotionVector[kForward][0][1], 0);
  }
  // Now the current picture is the average of two different pictures.
  Plane other = Noise(W, H, 3);
  gVideo.newOrg[kLuma] = gVideo.newRef[kLuma] = other.data();
  for (int i = 0; i < W * H; ++i)
    current.pixels[i] = uint8_t((oldPicture.pixels[i] + other.pixels[i] + 1) >> 1);
  MotionEstimatePicture();
  for (int mb = 0; mb < 12; ++mb) EXPECT_EQ(records[mb].nType, kMbForward | kMbBackward) << mb;
}

// Noise smoothed twice over 9 x 9 and its contrast raised: blobs like those
// of camera pictures, repeating nowhere.
Plane SmoothedNoise(int w, int h) {
  Plane p = Noise(w, h, 7);
  for (int pass = 0; pass < 2; ++pass) {
    // Each pass reads from a copy, so samples written earlier in the same pass do not feed their
    // neighbours.
    const Plane before = p;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int sum = 0;
        for (int dy = -4; dy <= 4; ++dy)
          for (int dx = -4; dx <= 4; ++dx)
            sum += before.pixels[size_t(std::clamp(y + dy, 0, h - 1)) * w + std::clamp(x + dx, 0, w - 1)];
        // The 9 x 9 box uses clamped edge samples and a truncating mean.
        p.at(x, y) = uint8_t(sum / 81);
      }
  }
  // Contrast rises sixfold about 128: 140 becomes 200, and 150 would be 260 and clamps to 255.
  for (uint8_t& v : p.pixels) v = uint8_t(std::clamp(128 + 6 * (v - 128), 0, 255));
  return p;
}

// Motion three times what the window reaches between anchors: the search of
// quarter-size pictures finds it, and the f_codes grow to hold the vectors.
TEST(MotionBeyondTheWindow, FoundAndTheFCodesGrow) {
  // 176 x 144 gives 11 x 9 macroblocks.
  constexpr int W = 176, H = 144, columns = W / 16, rows = H / 16;
  const Plane old = SmoothedNoise(W, H);
  // The content moves (28, -20) pels, that is (56, -40) half-pels, about three times the search
  // range of 9.
  const Plane current = Shifted(old, 28, -20);
  std::vector<_MB_INFO> records(columns * rows);
  VideoState& v = gVideo;
  v = VideoState{};
  v.params.mpeg2 = true;
  v.width = W;
  v.height = H;
  v.mbWidth = columns;
  v.mbHeight = rows;
  v.mbCount = columns * rows;
  v.mbInfo = records.data();
  v.curOrg[kLuma] = const_cast<uint8_t*>(current.data());
  v.oldOrg[kLuma] = v.oldRef[kLuma] = const_cast<uint8_t*>(old.data());
  v.pictureType = kPPicture;
  v.codedIndex = 1;
  v.displayIndex = 3;
  v.searchRange[kForward][kHorizontal] = v.searchRange[kForward][kVertical] = 9;
  // The forward f_codes start at 2, whose reach of 32 half-pels cannot hold 56; the backward ones
  // are set to 15 to show they stay unchanged.
  v.fCode[kForward][kHorizontal] = v.fCode[kForward][kVertical] = 2;
  v.fCode[kBackward][kHorizontal] = v.fCode[kBackward][kVertical] = 15;
  MotionEstimatePicture();
  // Every macroblock whose match lies inside the reference.
  for (int row = 2; row < rows; ++row)
    for (int col = 0; 16 * col + 28 <= W - 16; ++col) {
      // Rows start at 2 because the match lies 20 rows up, and 16 * 1 - 20 is above the picture.
      // Columns stop where 16 * col + 28 would pass 160.
      const _MB_INFO& info = records[row * columns + col];
      EXPECT_EQ(info.nType, kMbForward) << row << "," << col;
      EXPECT_EQ(info.nMotionVector[kForward][0][0], 56) << row << "," << col;
      EXPECT_EQ(info.nMotionVector[kForward][0][1], -40) << row << "," << col;
    }
  // 56 and -40 half-pels need f_code 3 at least (the edges may find longer
  // vectors); every vector fits its f_code; the unused direction stays 15.
  for (int c = 0; c < 2; ++c) {
    // An f_code of f holds vectors in [-16 << (f - 1), 16 << (f - 1)); f_code 3 gives [-64, 64),
    // which holds 56 and -40.
    const int reach = 16 << (v.fCode[kForward][c] - 1);
    EXPECT_GE(v.fCode[kForward][c], 3);
    for (const _MB_INFO& info : records) {
      EXPECT_GE(info.nMotionVector[kForward][0][c], -reach);
      EXPECT_LT(info.nMotionVector[kForward][0][c], reach);
    }
  }
  EXPECT_EQ(v.fCode[kBackward][kHorizontal], 15);
  // The global state is reset again so later tests do not see this picture's settings.
  v = VideoState{};
}

}  // namespace
}  // namespace tovik
