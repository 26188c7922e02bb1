// Prediction: packed = portable, half-pel and interpolated samples, chroma
// vectors halved toward zero, intra fill, P macroblocks without vectors.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "mpeg/video/prediction.h"
#include "mpeg/video/video_state.h"

namespace tovik {
namespace {

// The sample at half-pel position (x2, y2) of a plane, by the formula.
int HalfPel(const std::vector<uint8_t>& plane, int stride, int x2, int y2) {
  const int x = x2 >> 1, y = y2 >> 1;
  auto at = [&](int dx, int dy) { return int(plane[size_t(y + dy) * stride + x + dx]); };
  const int hx = x2 & 1, hy = y2 & 1;
  if (hx && hy) return (at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) >> 2;
  if (hx) return (at(0, 0) + at(1, 0) + 1) >> 1;
  if (hy) return (at(0, 0) + at(0, 1) + 1) >> 1;
  return at(0, 0);
}

std::vector<uint8_t> RandomPlane(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> p(size);
  for (uint8_t& v : p) v = uint8_t(rng());
  return p;
}

TEST(PredictionBlocks, PackedAndPortableAgree) {
  const int stride = 40;
  const std::vector<uint8_t> ref = RandomPlane(stride * 20, 1);
  for (int width : {8, 16})
    for (int hx = 0; hx < 2; ++hx)
      for (int hy = 0; hy < 2; ++hy) {
        std::vector<uint8_t> a(stride * 16, 0), b(stride * 16, 0);
        PredictBlock(a.data(), stride, ref.data() + 3, stride, width, width, hx, hy);
        PredictBlockPortable(b.data(), stride, ref.data() + 3, stride, width, width, hx, hy);
        EXPECT_EQ(a, b) << width << hx << hy;
        for (int y = 0; y < width; ++y)
          for (int x = 0; x < width; ++x)
            ASSERT_EQ(a[size_t(y) * stride + x], HalfPel(ref, stride, 2 * (x + 3) + hx, 2 * y + hy));
        const std::vector<uint8_t> other = RandomPlane(stride * 16, 2);
        AverageBlock(a.data(), stride, other.data(), stride, width, width);
        AverageBlockPortable(b.data(), stride, other.data(), stride, width, width);
        EXPECT_EQ(a, b);
      }
}

// Three planes of a 48 x 48 picture.
struct Picture {
  std::vector<uint8_t> planes[3];
  explicit Picture(unsigned seed) {
    planes[0] = RandomPlane(48 * 48, seed);
    planes[1] = RandomPlane(24 * 24, seed + 1);
    planes[2] = RandomPlane(24 * 24, seed + 2);
  }
  Picture() {
    planes[0].assign(48 * 48, 0);
    planes[1].assign(24 * 24, 0);
    planes[2].assign(24 * 24, 0);
  }
};

TEST(PredictMacroblock, FormsEachKindOfPrediction) {
  const Picture forwardRef(10), backwardRef(20);
  struct Case {
    const char* name;
    int type;
    bool pPicture;
    int forward[2], backward[2];
  };
  const Case cases[] = {
      {"intra", kMbIntra, false, {5, 5}, {5, 5}},
      {"P without vectors: zero vector", 0, true, {0, 0}, {0, 0}},
      {"forward, half-pel both ways", kMbForward, true, {3, -5}, {0, 0}},
      {"backward, negative odd chroma", kMbBackward, false, {0, 0}, {-3, 1}},
      {"interpolated", kMbForward | kMbBackward, false, {-7, 2}, {6, -1}},
      {"chroma halves toward zero", kMbForward, false, {-2, -6}, {0, 0}},
  };
  for (const Case& c : cases) {
    for (bool packed : {true, false}) {
      Picture pred;
      uint8_t* predPlanes[3] = {pred.planes[0].data(), pred.planes[1].data(), pred.planes[2].data()};
      const uint8_t* f[3] = {forwardRef.planes[0].data(), forwardRef.planes[1].data(), forwardRef.planes[2].data()};
      const uint8_t* b[3] = {backwardRef.planes[0].data(), backwardRef.planes[1].data(),
                             backwardRef.planes[2].data()};
      MacroblockPrediction mb{c.type, c.pPicture, {c.forward[0], c.forward[1]}, {c.backward[0], c.backward[1]}};
      PredictMacroblock(predPlanes, f, b, 48, 16, 16, mb,
                        VideoKernelsFor(packed ? kVariantPacked : kVariantPortable, 0));
      for (int comp = 0; comp < 3; ++comp) {
        const int size = comp == 0 ? 16 : 8, stride = comp == 0 ? 48 : 24, origin = comp == 0 ? 16 : 8;
        auto vector = [&](const int v[2], int i) { return comp == 0 ? v[i] : v[i] / 2; };
        for (int y = 0; y < size; ++y)
          for (int x = 0; x < size; ++x) {
            const int px = origin + x, py = origin + y;
            int expected;
            const bool useForward = (c.type & kMbForward) || c.pPicture;
            const int fs = HalfPel(forwardRef.planes[comp], stride, 2 * px + vector(c.forward, 0),
                                   2 * py + vector(c.forward, 1));
            const int bs = HalfPel(backwardRef.planes[comp], stride, 2 * px + vector(c.backward, 0),
                                   2 * py + vector(c.backward, 1));
            if (c.type & kMbIntra) expected = 128;
            else if (useForward && (c.type & kMbBackward)) expected = (fs + bs + 1) >> 1;
            else if (useForward) expected = fs;
            else expected = bs;
            ASSERT_EQ(pred.planes[comp][size_t(py) * stride + px], expected)
                << c.name << " component " << comp << " at " << x << "," << y << (packed ? " packed" : "");
          }
        // Nothing outside the macroblock is touched.
        EXPECT_EQ(pred.planes[comp][0], 0);
      }
    }
  }
}

TEST(PredictPicture, UsesTheRecordsAndTheOldAndNewReferences) {
  Picture oldRef(30), newRef(40), pred;
  std::vector<_MB_INFO> records(9);
  VideoState& v = gVideo;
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
  records[4].nType = kMbBackward;
  records[4].nMotionVector[kBackward][0][0] = 2;  // one pel right
  v.pictureType = 3;
  PredictPicture();
  EXPECT_EQ(pred.planes[0][16 * 48 + 16], newRef.planes[0][16 * 48 + 17]);
  // Chroma moves half a pel: the average of two neighbours.
  EXPECT_EQ(pred.planes[1][8 * 24 + 8], (newRef.planes[1][8 * 24 + 8] + newRef.planes[1][8 * 24 + 9] + 1) >> 1);
  v.pictureType = 1;
  PredictPicture();
  for (int c = 0; c < 3; ++c)
    for (uint8_t s : pred.planes[c]) ASSERT_EQ(s, 128);
  gVideo = VideoState{};
}

}  // namespace
}  // namespace tovik
