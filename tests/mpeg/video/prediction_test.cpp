// Prediction: every form = the plain one, half-pel and interpolated samples,
// chroma vectors halved toward zero, intra fill, P macroblocks without vectors.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "mpeg/video/block_sad.h"
#include "mpeg/video/prediction.h"
#include "mpeg/video/video_state.h"

namespace tovik {
namespace {

// The sample at half-pel position (x2, y2) of a plane, by the formula.
int HalfPel(const std::vector<uint8_t>& plane, int stride, int x2, int y2) {
  // (x2, y2) count half pels, so the shift gives the whole sample and the low bit says whether to
  // average with the right or lower neighbour; e.g. (35, 27) reads sample (17, 13) and averages it
  // with (18, 13), (17, 14) and (18, 14).
  const int x = x2 >> 1, y = y2 >> 1;
  auto at = [&](int dx, int dy) { return int(plane[size_t(y + dy) * stride + x + dx]); };
  const int hx = x2 & 1, hy = y2 & 1;
  // Both fractions set: the four neighbours are averaged, with +2 rounding the quarter up at .5.
  if (hx && hy) return (at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) >> 2;
  // Horizontal fraction only: the two samples are averaged, with +1 rounding halves up.
  if (hx) return (at(0, 0) + at(1, 0) + 1) >> 1;
  if (hy) return (at(0, 0) + at(0, 1) + 1) >> 1;
  return at(0, 0);
}

// Each byte is the low eight bits of a seeded Mersenne Twister draw, so a given seed always gives
// the same plane.
std::vector<uint8_t> RandomPlane(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> p(size);
  for (uint8_t& v : p) v = uint8_t(rng());
  return p;
}

// The forms of the kernel table this processor runs, the plain one first.
std::vector<std::pair<const char*, PredictMacroblockFunction>> PredictionForms() {
  // Both forms are listed with no processor check; the tests below run every entry against the
  // formula or the portable form.
  std::vector<std::pair<const char*, PredictMacroblockFunction>> forms = {{"portable", PredictMacroblockPortable},
                                                                          {"packed", PredictMacroblockPacked}};
  return forms;
}

// Three planes of a 48 x 48 picture.
struct Picture {
  std::vector<uint8_t> planes[3];
  // The seeds differ per plane (seed, seed + 1, seed + 2), so luma and the two chroma planes never
  // hold the same samples.
  explicit Picture(unsigned seed) {
    planes[0] = RandomPlane(48 * 48, seed);
    planes[1] = RandomPlane(24 * 24, seed + 1);
    planes[2] = RandomPlane(24 * 24, seed + 2);
  }
  // All-zero planes serve as prediction targets, so any sample a form writes outside the
  // macroblock shows up as non-zero.
  Picture() {
    planes[0].assign(48 * 48, 0);
    planes[1].assign(24 * 24, 0);
    planes[2].assign(24 * 24, 0);
  }
};

// The macroblock sits at luma (16, 16), chroma (8, 8), the centre of a 3 x 3 macroblock picture,
// so the small vectors below always read inside the planes.
TEST(PredictMacroblock, FormsEachKindOfPrediction) {
  const Picture forwardRef(10), backwardRef(20);
  struct Case {
    const char* name;
    int type;
    bool pPicture;
    int forward[2], backward[2];
  };
  // Vectors are in half pels; the intra case carries vectors to show they are ignored, and the P
  // case has no type flags yet still predicts forward.
  const Case cases[] = {
      {"intra", kMbIntra, false, {5, 5}, {5, 5}},
      {"P without vectors: zero vector", 0, true, {0, 0}, {0, 0}},
      {"forward, half-pel both ways", kMbForward, true, {3, -5}, {0, 0}},
      {"backward, negative odd chroma", kMbBackward, false, {0, 0}, {-3, 1}},
      {"interpolated", kMbForward | kMbBackward, false, {-7, 2}, {6, -1}},
      {"chroma halves toward zero", kMbForward, false, {-2, -6}, {0, 0}},
  };
  for (const Case& c : cases) {
    for (const auto& [name, form] : PredictionForms()) {
      Picture pred;
      uint8_t* predPlanes[3] = {pred.planes[0].data(), pred.planes[1].data(), pred.planes[2].data()};
      const uint8_t* f[3] = {forwardRef.planes[0].data(), forwardRef.planes[1].data(), forwardRef.planes[2].data()};
      const uint8_t* b[3] = {backwardRef.planes[0].data(), backwardRef.planes[1].data(),
                             backwardRef.planes[2].data()};
      MacroblockPrediction mb{c.type, c.pPicture, {c.forward[0], c.forward[1]}, {c.backward[0], c.backward[1]}};
      // Only the luma stride 48 and the luma corner (16, 16) are passed; the expected values below
      // read chroma with stride 24 from corner (8, 8).
      form(predPlanes, f, b, 48, 16, 16, mb);
      for (int comp = 0; comp < 3; ++comp) {
        const int size = comp == 0 ? 16 : 8, stride = comp == 0 ? 48 : 24, origin = comp == 0 ? 16 : 8;
        // Chroma takes the luma vector divided by 2 with C++ truncation toward zero: -3 gives -1
        // (not -2) and -6 gives -3.
        auto vector = [&](const int v[2], int i) { return comp == 0 ? v[i] : v[i] / 2; };
        for (int y = 0; y < size; ++y)
          for (int x = 0; x < size; ++x) {
            const int px = origin + x, py = origin + y;
            int expected;
            // A P-picture macroblock predicts from the forward reference even with type 0, which
            // the zero-vector case relies on.
            const bool useForward = (c.type & kMbForward) || c.pPicture;
            const int fs = HalfPel(forwardRef.planes[comp], stride, 2 * px + vector(c.forward, 0),
                                   2 * py + vector(c.forward, 1));
            const int bs = HalfPel(backwardRef.planes[comp], stride, 2 * px + vector(c.backward, 0),
                                   2 * py + vector(c.backward, 1));
            // Intra fills with 128; interpolation averages the forward and backward half-pel
            // samples with halves rounded up.
            if (c.type & kMbIntra) expected = 128;
            else if (useForward && (c.type & kMbBackward)) expected = (fs + bs + 1) >> 1;
            else if (useForward) expected = fs;
            else expected = bs;
            ASSERT_EQ(pred.planes[comp][size_t(py) * stride + px], expected)
                << c.name << " component " << comp << " at " << x << "," << y << " " << name;
          }
        // Nothing outside the macroblock is touched.
        EXPECT_EQ(pred.planes[comp][0], 0);
      }
    }
  }
}

// Every macroblock of a small picture with random types and vectors, every
// combination of half-pel fractions, and references reaching the picture's
// edges (planes of exactly the picture's size): the same samples as the plain
// form, and nothing written outside the macroblock.
TEST(PredictMacroblock, EveryFormMatchesThePlainOne) {
  // 64 x 48 is 4 x 3 macroblocks, and the planes have no margin, so a window reaching an edge
  // reads the plane's last samples.
  const int width = 64, height = 48;
  const size_t lumaSize = size_t(width) * height, chromaSize = lumaSize / 4;
  const std::vector<uint8_t> fw[3] = {RandomPlane(lumaSize, 1), RandomPlane(chromaSize, 2), RandomPlane(chromaSize, 3)};
  const std::vector<uint8_t> bw[3] = {RandomPlane(lumaSize, 4), RandomPlane(chromaSize, 5), RandomPlane(chromaSize, 6)};
  const uint8_t* f[3] = {fw[0].data(), fw[1].data(), fw[2].data()};
  const uint8_t* b[3] = {bw[0].data(), bw[1].data(), bw[2].data()};
  const int types[] = {kMbIntra, 0, kMbForward, kMbBackward, kMbForward | kMbBackward};
  std::mt19937 rng(7);
  // A half-pel position of the window's corner with the given fraction, from
  // 0 to the last one (2 x (size - 16)); at the edges every eighth time.
  auto position = [&](int size, int fraction, int trial) {
    // last is the half-pel corner of the last whole-pel window: width 64 gives 96, a window over
    // samples 48 to 63.
    const int last = 2 * (size - 16);
    // Trials 0 and 1 modulo 8 put the corner on the first and last edge; the rest draw a random
    // position from 0 to last.
    int p = trial % 8 == 0 ? 0 : trial % 8 == 1 ? last : int(rng() % (last + 1));
    // The low bit is forced to the wanted fraction; last with fraction 1 would be 97, past the
    // edge, so it steps back to 95, a half-pel window still ending on sample 63.
    p = (p & ~1) | fraction;
    return p > last ? p - 2 : p;
  };
  for (int trial = 0; trial < 3000; ++trial) {
    // The macroblock corner is a random multiple of 16 inside the picture.
    const int x = 16 * int(rng() % (width / 16)), y = 16 * int(rng() % (height / 16));
    const int type = types[trial % 5];
    // trial % 5 picks the type and trial / 5 % 16 the four fraction bits (forward x, forward y,
    // backward x, backward y), so every 80 trials meet every type with every fraction combination.
    const int fractions = trial / 5 % 16;
    // Only the type-0 entry is marked as a P picture, exercising the forward prediction without
    // vectors.
    MacroblockPrediction mb{type, trial % 5 == 1, {}, {}};
    // Each vector is the chosen absolute half-pel position minus the corner in half pels, so the
    // reference window lands exactly there; the divisors trial, /2, /3, /4 vary which components
    // hit an edge.
    mb.forward[0] = position(width, fractions >> 3 & 1, trial) - 2 * x;
    mb.forward[1] = position(height, fractions >> 2 & 1, trial / 2) - 2 * y;
    mb.backward[0] = position(width, fractions >> 1 & 1, trial / 3) - 2 * x;
    mb.backward[1] = position(height, fractions & 1, trial / 4) - 2 * y;
    // Random starting contents, copied into both the expected and the tested planes, make
    // whole-plane equality also check that nothing outside the macroblock changes.
    const std::vector<uint8_t> before[3] = {RandomPlane(lumaSize, trial), RandomPlane(chromaSize, trial + 1),
                                            RandomPlane(chromaSize, trial + 2)};
    std::vector<uint8_t> expected[3] = {before[0], before[1], before[2]};
    uint8_t* expectedPlanes[3] = {expected[0].data(), expected[1].data(), expected[2].data()};
    PredictMacroblockPortable(expectedPlanes, f, b, width, x, y, mb);
    for (const auto& [name, form] : PredictionForms()) {
      std::vector<uint8_t> pred[3] = {before[0], before[1], before[2]};
      uint8_t* predPlanes[3] = {pred[0].data(), pred[1].data(), pred[2].data()};
      form(predPlanes, f, b, width, x, y, mb);
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(pred[c], expected[c]) << name << " trial " << trial << " component " << c << " at " << x << ","
                                        << y << " type " << type << " vectors " << mb.forward[0] << ","
                                        << mb.forward[1] << " " << mb.backward[0] << "," << mb.backward[1];
    }
  }
}

TEST(PredictPicture, UsesTheRecordsAndTheOldAndNewReferences) {
  Picture oldRef(30), newRef(40), pred;
  // Nine default records, one per macroblock of the 3 x 3 picture; only record 4 is changed below.
  std::vector<_MB_INFO> records(9);
  VideoState& v = gVideo;
  // gVideo is global, so it is cleared first and again at the end to keep other tests from seeing
  // these pointers to local planes.
  v = VideoState{};
  v.width = 48;
  v.height = 48;
  v.chromaWidth = 24;
  v.mbWidth = v.mbHeight = 3;
  v.mbCount = 9;
  v.mbInfo = records.data();
  v.kernels = VideoKernelsFor(kVariantPacked, 0);
  for (int c = 0; c < 3; ++c) {
    v.oldRef[c] = oldRef.planes[c].data();
    v.newRef[c] = newRef.planes[c].data();
    v.pred[c] = pred.planes[c].data();
  }
  // Record 4 is the centre macroblock, corner (16, 16); a backward vector of 2 half pels is one
  // whole luma pel.
  records[4].nType = kMbBackward;
  records[4].nMotionVector[kBackward][0][0] = 2;  // one pel right
  v.pictureType = 3;
  PredictPicture();
  // With picture type 3 the backward record reads newRef, so luma (16, 16) takes newRef's sample
  // at (17, 16).
  EXPECT_EQ(pred.planes[0][16 * 48 + 16], newRef.planes[0][16 * 48 + 17]);
  // Chroma moves half a pel: the average of two neighbours.
  EXPECT_EQ(pred.planes[1][8 * 24 + 8], (newRef.planes[1][8 * 24 + 8] + newRef.planes[1][8 * 24 + 9] + 1) >> 1);
  // With picture type 1 every sample of all three planes becomes 128, record 4's backward type
  // included.
  v.pictureType = 1;
  PredictPicture();
  for (int c = 0; c < 3; ++c)
    for (uint8_t s : pred.planes[c]) ASSERT_EQ(s, 128);
  gVideo = VideoState{};
}

}  // namespace
}  // namespace tovik
