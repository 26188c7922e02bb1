// The per-macroblock pipeline: difference, forward DCT, quantisation, and a
// reconstruction that matches what a decoder computes from the levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "mpeg/video/block_sad.h"
#include "mpeg/video/coefficient_codes.h"
#include "mpeg/video/inverse_dct.h"
#include "mpeg/video/macroblock_transform.h"
#include "mpeg/video/quantise.h"
#include "mpeg/video/video_kernels.h"
#include "mpeg/video/video_state.h"

namespace tovik {
namespace {

// Two macroblocks side by side (32 x 16) in the module state.
class MacroblockPipeline : public ::testing::Test {
 protected:
  static constexpr int W = 32, H = 16;
  std::vector<uint8_t> org[3], pred[3], ref[3];
  std::vector<_MB_INFO> records = std::vector<_MB_INFO>(2);
  std::vector<int16_t> blocks = std::vector<int16_t>(2 * 6 * 64);
  std::vector<int16_t> coefficients = std::vector<int16_t>(2 * 6 * 64);
  std::vector<StoredLevels> stored = std::vector<StoredLevels>(2);
  std::vector<uint64_t> codeWords = std::vector<uint64_t>(2 * kMaxMacroblockCodeWords);

  void SetUp() override {
    VideoState& v = gVideo;
    v = VideoState{};
    v.width = W;
    v.height = H;
    v.chromaWidth = W / 2;
    v.chromaHeight = H / 2;
    v.mbWidth = 2;
    v.mbHeight = 1;
    v.mbCount = 2;
    v.mbInfo = records.data();
    v.blocks = blocks.data();
    v.coefficients = coefficients.data();
    v.storedLevels = stored.data();
    v.codeWords = codeWords.data();
    std::mt19937 rng(17);
    for (int c = 0; c < 3; ++c) {
      const int w = c ? W / 2 : W, h = c ? H / 2 : H;
      org[c].resize(size_t(w) * h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          org[c][size_t(y) * w + x] = uint8_t(std::clamp(60 + 5 * x + 3 * y + int(rng() % 30), 0, 255));
      pred[c].assign(org[c].size(), 128);
      ref[c].assign(org[c].size(), 0);
      v.curOrg[c] = org[c].data();
      v.pred[c] = pred[c].data();
      v.curRef[c] = ref[c].data();
    }
  }
  void TearDown() override { gVideo = VideoState{}; }

  void Configure(bool mpeg2, int dctMethod, bool fast, int matrixSet = 0) {
    VideoStreamParameters& p = gVideo.params;
    p.mpeg2 = mpeg2;
    p.intraDcPrecision = mpeg2 ? 1 : 0;
    p.dctMethod = dctMethod;
    p.nonIntraMatrixSet = matrixSet;
    SetupQuantiserMatrices();
    gVideo.kernels = VideoKernelsFor(fast ? kVariantPacked : kVariantPortable, dctMethod);
  }

  // What a decoder reconstructs for block b of macroblock mb, with the exact
  // inverse DCT rounded to integers.
  std::vector<int> DecodeBlock(int mb, int b, bool intra) {
    const VideoState& v = gVideo;
    QuantiserRule rule;
    rule.matrix = intra ? v.intraMatrix : v.nonIntraMatrix;
    rule.q = records[mb].nQuant;
    rule.bMpeg1 = !v.params.mpeg2;
    rule.nIntraDcPrecision = v.params.intraDcPrecision;
    int16_t values[64];
    if (intra) InverseQuantiseIntraBlock(MacroblockBlock(mb, b), values, rule);
    else InverseQuantiseNonIntraBlock(MacroblockBlock(mb, b), values, rule);
    double in[64], out[64];
    for (int i = 0; i < 64; ++i) in[i] = values[i];
    InverseDctReference(in, out);
    std::vector<int> samples(64);
    const int c = b < 4 ? 0 : b - 3;
    const int stride = c ? W / 2 : W;
    const int x0 = c ? 8 * mb : 16 * mb + 8 * (b & 1), y0 = c ? 0 : 8 * (b >> 1);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        samples[8 * y + x] = std::clamp(
            int(std::floor(out[8 * y + x] + 0.5)) + pred[c][size_t(y0 + y) * stride + x0 + x], 0, 255);
    return samples;
  }

  // The way a picture is coded: the transform ahead, then the quantiser.
  static int Code(int mb) {
    TransformMacroblock(mb);
    return QuantiseMacroblock(mb);
  }

  int Reconstructed(int mb, int b, int i) {
    const int c = b < 4 ? 0 : b - 3;
    const int stride = c ? W / 2 : W;
    const int x0 = c ? 8 * mb : 16 * mb + 8 * (b & 1), y0 = c ? 0 : 8 * (b >> 1);
    return ref[c][size_t(y0 + i / 8) * stride + x0 + i % 8];
  }
};

TEST_F(MacroblockPipeline, IntraMacroblocksReconstructAsADecoderDoes) {
  for (bool mpeg2 : {false, true}) {
    for (int method : {0, 2}) {
      for (int q : {2, 8, 30}) {
        Configure(mpeg2, method, true);
        records[0].nType = kMbIntra;
        records[0].nQuant = q;
        EXPECT_EQ(Code(0), 0x3F);
        records[0].nCodedBlockPattern = 0x3F;
        ReconstructMacroblock(0);
        double squareError = 0;
        for (int b = 0; b < 6; ++b) {
          const std::vector<int> decoded = DecodeBlock(0, b, true);
          for (int i = 0; i < 64; ++i) {
            // Our inverse DCT meets IEEE 1180, so at most one off.
            ASSERT_LE(std::abs(Reconstructed(0, b, i) - decoded[i]), 1)
                << "mpeg2=" << mpeg2 << " method=" << method << " q=" << q << " block " << b;
            const int c = b < 4 ? 0 : b - 3;
            const int stride = c ? W / 2 : W;
            const int x0 = c ? 0 : 8 * (b & 1), y0 = c ? 0 : 8 * (b >> 1);
            const int d = Reconstructed(0, b, i) - org[c][size_t(y0 + i / 8) * stride + x0 + i % 8];
            squareError += d * d;
          }
        }
        // Finer quantisers reconstruct closer to the source.
        const double psnr = 10 * std::log10(255.0 * 255.0 / (squareError / 384));
        EXPECT_GT(psnr, q == 2 ? 40 : q == 8 ? 33 : 24) << "mpeg2=" << mpeg2 << " method=" << method << " q=" << q;
      }
    }
  }
}

TEST_F(MacroblockPipeline, NonIntraWithAPerfectPredictionCodesNothing) {
  Configure(true, 0, true);
  for (int c = 0; c < 3; ++c) pred[c] = org[c];
  records[1].nType = kMbForward;
  records[1].nQuant = 8;
  EXPECT_EQ(Code(1), 0);
  records[1].nCodedBlockPattern = 0;
  ReconstructMacroblock(1);
  for (int b = 0; b < 6; ++b)
    for (int i = 0; i < 64; ++i) ASSERT_EQ(Reconstructed(1, b, i), DecodeBlock(1, b, false)[i]);
  // Macroblock 0 was left alone.
  EXPECT_EQ(ref[0][0], 0);
}

TEST_F(MacroblockPipeline, NonIntraResidualsAreCodedOnlyWhereTheyMatter) {
  for (bool mpeg2 : {false, true}) {
    Configure(mpeg2, 0, true, mpeg2 ? 1 : 0);
    // The prediction is right except for a strong bump in the second luma
    // block and in Cr.
    for (int c = 0; c < 3; ++c) pred[c] = org[c];
    for (int y = 0; y < 8; ++y)
      for (int x = 8; x < 16; ++x) pred[0][size_t(y) * W + x] = uint8_t(org[0][size_t(y) * W + x] / 2);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) pred[2][size_t(y) * (W / 2) + x] = 255;
    records[0].nType = kMbForward;
    records[0].nQuant = 4;
    const int pattern = Code(0);
    EXPECT_EQ(pattern, 0b010001) << mpeg2;
    records[0].nCodedBlockPattern = pattern;
    ReconstructMacroblock(0);
    for (int b = 0; b < 6; ++b)
      for (int i = 0; i < 64; ++i)
        ASSERT_LE(std::abs(Reconstructed(0, b, i) - DecodeBlock(0, b, false)[i]), 1) << b;
  }
}

TEST_F(MacroblockPipeline, PackedAndPortableRoutinesGiveTheSameLevelsAndPictures) {
  for (bool mpeg2 : {false, true}) {
    std::vector<int16_t> levels[2];
    std::vector<uint8_t> pictures[2];
    for (bool fast : {true, false}) {
      Configure(mpeg2, 0, fast);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) pred[0][size_t(y) * W + x] = uint8_t(100 + x);
      records[0].nType = kMbIntra;
      records[1].nType = kMbForward;
      for (int mb = 0; mb < 2; ++mb) {
        records[mb].nQuant = 6;
        records[mb].nCodedBlockPattern = Code(mb);
        ReconstructMacroblock(mb);
      }
      levels[fast] = blocks;
      pictures[fast] = ref[0];
      pictures[fast].insert(pictures[fast].end(), ref[1].begin(), ref[1].end());
    }
    EXPECT_EQ(levels[0], levels[1]) << mpeg2;
    EXPECT_EQ(pictures[0], pictures[1]) << mpeg2;
  }
}

// Levels quantised ahead of the slices stand only while they are what the
// macroblock's quantiser, type and prediction would give now.
TEST_F(MacroblockPipeline, LevelsMadeAheadAreUsedOnlyWhileTheyStillHold) {
  for (int method : {0, 2}) {
    Configure(true, method, true);
    for (int c = 0; c < 3; ++c) pred[c].assign(org[c].size(), 128);
    auto fresh = [&](int quant, bool intra) {
      records[0].nType = intra ? kMbIntra : kMbForward;
      records[0].nQuant = quant;
      TransformMacroblock(0);
      const int pattern = QuantiseMacroblock(0);
      return std::make_pair(pattern, std::vector<int16_t>(blocks.begin(), blocks.begin() + 6 * 64));
    };
    // The slices copy block data coded ahead only while it is that of the levels.
    auto codesHold = [&]() {
      const StoredLevels& s = stored[0];
      if (!s.codes) return true;
      uint64_t words[kMaxMacroblockCodeWords] = {};
      int dc[3] = {s.dcFrom[0], s.dcFrom[1], s.dcFrom[2]};
      const int bits = CodeMacroblockBlocks(MacroblockBlock(0, 0), s.intra, s.pattern, !gVideo.params.mpeg2, dc, words);
      return bits == s.codeBits && std::equal(words, words + CodeWordCount(bits), s.codes);
    };
    auto current = [&]() {
      const int pattern = QuantiseMacroblock(0);
      EXPECT_TRUE(codesHold());
      return std::make_pair(pattern, std::vector<int16_t>(blocks.begin(), blocks.begin() + 6 * 64));
    };
    const auto at4 = fresh(4, false), at20 = fresh(20, false), intra4 = fresh(4, true);
    ASSERT_NE(at4.second, at20.second);

    records[0].nType = kMbForward;
    TransformMacroblock(0);
    QuantiseRowAhead(0, [](int) { return 4; });
    records[0].nQuant = 4;
    EXPECT_EQ(current(), at4) << method;
    EXPECT_NE(stored[0].codes, nullptr) << method;  // made ahead, so the check above saw them
    records[0].nQuant = 20;  // the slices chose another quantiser
    EXPECT_EQ(current(), at20) << method;
    records[0].nQuant = 4;
    EXPECT_EQ(current(), at4) << method;
    records[0].nType = kMbIntra;  // same quantiser, other type
    EXPECT_EQ(current(), intra4) << method;
    records[0].nType = kMbForward;
    QuantiseRowAhead(0, [](int) { return 4; });
    EXPECT_EQ(current(), at4) << method;
    DropResidual(0);  // the blocks no longer hold the levels, nor the codes theirs
    EXPECT_TRUE(codesHold()) << method;
    EXPECT_EQ(current(), at4) << method;
    for (int c = 0; c < 3; ++c) pred[c] = org[c];  // a new prediction, transformed again
    TransformMacroblock(0);
    EXPECT_EQ(current().first, 0) << method;
  }
}

TEST_F(MacroblockPipeline, MatricesFollowTheChoice) {
  Configure(false, 0, true, 0);
  EXPECT_TRUE(gVideo.loadNonIntraMatrix);
  EXPECT_EQ(gVideo.nonIntraMatrix[63], 33);
  EXPECT_EQ(gVideo.intraMatrix[63], 83);
  Configure(false, 0, true, 1);
  EXPECT_FALSE(gVideo.loadNonIntraMatrix);
  EXPECT_EQ(gVideo.nonIntraMatrix[63], 16);
}

// Every form of the macroblock addition gives prediction + residual clamped
// to 0..255, also for residuals past the 16-bit sum's range, in a macroblock
// away from the picture's corner (strides wider than the block).
TEST(AddMacroblock, EveryFormAddsAndClampsAsThePlainSum) {
  std::vector<std::pair<const char*, AddMacroblockFunction>> forms = {{"packed", AddMacroblockPacked}};
  if (HaveVeryWideVectors()) forms.emplace_back("512-bit", AddMacroblockVeryWide);
  const int stride = 48, chromaStride = 24;
  std::mt19937 rng(3);
  for (int trial = 0; trial < 500; ++trial) {
    std::vector<uint8_t> prediction[3] = {std::vector<uint8_t>(stride * 32), std::vector<uint8_t>(chromaStride * 16),
                                          std::vector<uint8_t>(chromaStride * 16)};
    for (auto& plane : prediction)
      for (uint8_t& sample : plane) sample = uint8_t(rng());
    alignas(64) int16_t values[6 * 64];
    for (int16_t& x : values) {
      const unsigned kind = rng() % 8;
      x = kind == 0 ? int16_t(rng()) : int16_t(int(rng() % 601) - 300);
    }
    const int16_t* residual[6];
    for (int b = 0; b < 6; ++b) residual[b] = values + 64 * b;
    const size_t luma = 16 * stride + 16, chroma = 8 * chromaStride + 8;
    const uint8_t* const predictionAt[3] = {prediction[0].data() + luma, prediction[1].data() + chroma,
                                            prediction[2].data() + chroma};
    for (const auto& [name, form] : forms) {
      std::vector<uint8_t> dst[3] = {std::vector<uint8_t>(stride * 32, 7), std::vector<uint8_t>(chromaStride * 16, 7),
                                     std::vector<uint8_t>(chromaStride * 16, 7)};
      uint8_t* const dstAt[3] = {dst[0].data() + luma, dst[1].data() + chroma, dst[2].data() + chroma};
      form(residual, predictionAt, dstAt, stride);
      for (int c = 0; c < 3; ++c) {
        const int planeStride = c == 0 ? stride : chromaStride, size = c == 0 ? 16 : 8, origin = c == 0 ? 16 : 8;
        for (int y = 0; y < int(dst[c].size()) / planeStride; ++y)
          for (int x = 0; x < planeStride; ++x) {
            const bool inside = x >= origin && x < origin + size && y >= origin && y < origin + size;
            int expected = 7;
            if (inside) {
              const int bx = x - origin, by = y - origin;
              const int block = c == 0 ? 2 * (by / 8) + bx / 8 : 3 + c;
              const int r = values[64 * block + 8 * (by % 8) + bx % 8];
              expected = std::clamp(prediction[c][size_t(y) * planeStride + x] + r, 0, 255);
            }
            ASSERT_EQ(dst[c][size_t(y) * planeStride + x], expected)
                << name << " trial " << trial << " component " << c << " at " << x << "," << y;
          }
      }
    }
  }
}

}  // namespace
}  // namespace tovik
