#include "mpeg/video/macroblock_transform.h"

#include <emmintrin.h>

#include <algorithm>
#include <initializer_list>

#include "mpeg/video/coefficient_codes.h"
#include "mpeg/video/dct_type.h"
#include "mpeg/video/level_thinning.h"
#include "mpeg/video/prefetch_rows.h"
#include "mpeg/video/quantise.h"
#include "mpeg/video/row_workers.h"
#include "mpeg/video/two_pass_plan.h"
#include "mpeg/video/video_state.h"

namespace tovik {

namespace {

// Reciprocals of the quantiser divisors for the packed quantisers: intra
// 1 / w, non-intra 1 / (2 w q) for each q = 2, 4, ... 62 (index q / 2).
struct QuantiserReciprocals {
  alignas(16) float intra[64];
  alignas(16) float nonIntra[32][64];
};
QuantiserReciprocals reciprocals;

// The trade-off of the levels' thinning, squared error per bit, times the
// quantiser squared: on camera footage at equal size luma gained most at
// 0.3-0.45 (SVCD 0.25 dB, DVD and MPEG-2 more with the finer I pictures);
// chroma, whose few levels each carry more of its fidelity, keeps more of
// them. MPEG-1 lost a little luma to it and goes without.
constexpr double kLumaThinning = 0.3;
constexpr double kChromaThinning = 0.15;

// Both passes of a two-pass MPEG-2 conversion thin the levels, so that the
// first pass's costs are those of the coding the second pass does.
bool ThinsLevels() { return gVideo.params.mpeg2 && CurrentPassRole() != PassRole::Single; }

// Where block b (0-3 luma quadrants, 4 Cb, 5 Cr) of a macroblock lies.
struct BlockPlace {
  int component;
  size_t offset;
  int stride;
};

BlockPlace PlaceOf(int mb, int b) {
  const VideoState& v = gVideo;
  const int col = mb % v.mbWidth, row = mb / v.mbWidth;
  if (b < 4 && v.mbInfo[mb].nDctType) {
    const int x = 16 * col + 8 * (b & 1), y = 16 * row + (b >> 1);
    return {kLuma, size_t(y) * v.width + x, 2 * v.width};
  }
  if (b < 4) {
    const int x = 16 * col + 8 * (b & 1), y = 16 * row + 8 * (b >> 1);
    return {kLuma, size_t(y) * v.width + x, v.width};
  }
  return {b == 4 ? kCb : kCr, size_t(8 * row) * v.chromaWidth + 8 * col, v.chromaWidth};
}

QuantiserRule RuleFor(bool intra, int quant) {
  const VideoState& v = gVideo;
  QuantiserRule rule;
  rule.matrix = intra ? v.intraMatrix : v.nonIntraMatrix;
  rule.q = quant;
  rule.bMpeg1 = !v.params.mpeg2;
  rule.nIntraDcPrecision = v.params.intraDcPrecision;
  if (rule.q >= 2 && rule.q <= 62 && rule.q % 2 == 0)
    rule.reciprocals = intra ? reciprocals.intra : reciprocals.nonIntra[rule.q / 2];
  return rule;
}

// Quantises the macroblock at `quant` into its blocks and notes it.
int QuantiseAt(int mb, bool intra, int quant) {
  VideoState& v = gVideo;
  const QuantiserRule rule = RuleFor(intra, quant);
  const bool stored = v.kernels.forwardDctMacroblock;
  const bool thin = stored && ThinsLevels();
  int pattern = 0;
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    int16_t* levels = MacroblockBlock(mb, b);
    bool coded = true;
    if (stored) {
      const int16_t* coefficients = MacroblockCoefficients(mb, b);
      if (intra) v.kernels.quantiseIntra(coefficients, levels, rule);
      else coded = v.kernels.quantiseNonIntra(coefficients, levels, rule);
      if (thin && coded) {
        const double lambda = (b < 4 ? kLumaThinning : kChromaThinning) * quant * quant;
        coded = ThinBlockLevels(coefficients, levels, rule, intra, FieldToolsInUse(), lambda) || intra;
      }
    } else {
      const BlockPlace place = PlaceOf(mb, b);
      alignas(16) int16_t difference[64];
      BlockDifference(v.curOrg[place.component] + place.offset, v.pred[place.component] + place.offset,
                      place.stride, difference);
      if (intra) v.kernels.transformIntra(difference, levels, rule);
      else coded = v.kernels.transformNonIntra(difference, levels, rule);
    }
    if (coded) pattern |= 1 << (kBlocksPerMacroblock - 1 - b);
  }
  v.storedLevels[mb] = {quant, intra, pattern, nullptr, 0, {}, {}};
  return pattern;
}

// One block's reconstruction: prediction plus residual, clamped, into dst.
void AddBlock(const int16_t residual[64], const uint8_t* prediction, uint8_t* dst, int stride) {
  const __m128i zero = _mm_setzero_si128();
  for (int row = 0; row < 8; ++row, prediction += stride, dst += stride) {
    const __m128i p = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(prediction)), zero);
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(residual + 8 * row));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(_mm_adds_epi16(p, r), zero));
  }
}

// Asks for macroblock `mb`'s rows of the three planes.
[[gnu::always_inline]] inline void PrefetchMacroblock(uint8_t* const planes[3], int mb) {
  const VideoState& v = gVideo;
  const int col = mb % v.mbWidth, row = mb / v.mbWidth;
  const size_t lumaStride = v.width, chromaStride = v.chromaWidth;
  PrefetchRows(planes[kLuma] + 16 * row * lumaStride + 16 * col, lumaStride, 16);
  PrefetchRows(planes[kCb] + 8 * row * chromaStride + 8 * col, chromaStride, 8);
  PrefetchRows(planes[kCr] + 8 * row * chromaStride + 8 * col, chromaStride, 8);
}

// Runs `work` over the macroblocks of one row, asking for the rows of
// `planes` (sets of three) two macroblocks ahead.
void ForEachMacroblockAhead(int row, std::initializer_list<uint8_t* const*> planes, void (*work)(int mb)) {
  constexpr int kAhead = 2;
  const int first = row * gVideo.mbWidth, end = first + gVideo.mbWidth;
  for (int mb = first; mb < first + kAhead && mb < end; ++mb)
    for (uint8_t* const* set : planes) PrefetchMacroblock(set, mb);
  for (int mb = first; mb < end; ++mb) {
    if (mb + kAhead < end)
      for (uint8_t* const* set : planes) PrefetchMacroblock(set, mb + kAhead);
    work(mb);
  }
}

}  // namespace

void SetupQuantiserMatrices() {
  VideoState& v = gVideo;
  std::copy(kDefaultIntraMatrix, kDefaultIntraMatrix + 64, v.intraMatrix);
  BuildNonIntraMatrix(v.params.nonIntraMatrixSet, v.nonIntraMatrix);
  v.loadNonIntraMatrix = NonIntraMatrixTransmitted(v.params.nonIntraMatrixSet);
  BuildQuantiserReciprocals(v.intraMatrix, 1, reciprocals.intra);
  for (int q = 2; q <= 62; q += 2) BuildQuantiserReciprocals(v.nonIntraMatrix, 2 * q, reciprocals.nonIntra[q / 2]);
}

void BlockDifference(const uint8_t* source, const uint8_t* prediction, int stride, int16_t out[64]) {
  const __m128i zero = _mm_setzero_si128();
  for (int row = 0; row < 8; ++row, source += stride, prediction += stride) {
    const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source));
    const __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(prediction));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * row),
                     _mm_sub_epi16(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(p, zero)));
  }
}

void AddMacroblockPacked(const int16_t* const residual[6], const uint8_t* const prediction[3], uint8_t* const dst[3],
                         int stride) {
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    const int component = b < 4 ? kLuma : b - 3;
    const int blockStride = b < 4 ? stride : stride / 2;
    const size_t offset = b < 4 ? size_t(8 * (b >> 1)) * stride + 8 * (b & 1) : 0;
    AddBlock(residual[b], prediction[component] + offset, dst[component] + offset, blockStride);
  }
}

void TransformMacroblock(int mb) {
  VideoState& v = gVideo;
  v.storedLevels[mb].quant = 0;
  const int col = mb % v.mbWidth, row = mb / v.mbWidth;
  const size_t luma = size_t(16 * row) * v.width + 16 * col, chroma = size_t(8 * row) * v.chromaWidth + 8 * col;
  const uint8_t* const source[3] = {v.curOrg[kLuma] + luma, v.curOrg[kCb] + chroma, v.curOrg[kCr] + chroma};
  const uint8_t* const prediction[3] = {v.pred[kLuma] + luma, v.pred[kCb] + chroma, v.pred[kCr] + chroma};
  int& dctType = v.mbInfo[mb].nDctType;
  dctType = 0;
  if (FieldToolsInUse()) {
    uint32_t activity[2];
    v.kernels.verticalActivity(source[kLuma], prediction[kLuma], v.width, activity);
    dctType = FieldDctChosen(activity) ? 1 : 0;
  }
  if (!v.kernels.forwardDctMacroblock) return;
  if (!dctType) {
    v.kernels.forwardDctMacroblock(source, prediction, v.width, MacroblockCoefficients(mb, 0));
    return;
  }
  // By fields: the luma lines rearranged, chroma as it is (4:2:0 chroma
  // always takes frame DCT), all at the stride of the rearranged luma.
  // (Room for a 16-byte load of the last chroma row.)
  alignas(16) uint8_t sourceByFields[384 + 16], predictionByFields[384 + 16];
  ArrangeLumaByFields(source[kLuma], v.width, sourceByFields);
  ArrangeLumaByFields(prediction[kLuma], v.width, predictionByFields);
  for (int c = 1; c < 3; ++c)
    for (int r = 0; r < 8; ++r) {
      std::copy_n(source[c] + size_t(r) * v.chromaWidth, 8, sourceByFields + 192 + 64 * c + 8 * r);
      std::copy_n(prediction[c] + size_t(r) * v.chromaWidth, 8, predictionByFields + 192 + 64 * c + 8 * r);
    }
  const uint8_t* const sourceRows[3] = {sourceByFields, sourceByFields + 256, sourceByFields + 320};
  const uint8_t* const predictionRows[3] = {predictionByFields, predictionByFields + 256, predictionByFields + 320};
  v.kernels.forwardDctMacroblock(sourceRows, predictionRows, 16, MacroblockCoefficients(mb, 0));
}

void TransformRow(int row) {
  // Motion search reads only the source's luma, and long before: its rows
  // come from far caches.
  ForEachMacroblockAhead(row, {gVideo.curOrg}, TransformMacroblock);
}

void TransformPicture() { ForEachRow(gVideo.mbHeight, TransformRow); }

int QuantiseMacroblock(int mb) {
  const _MB_INFO& info = gVideo.mbInfo[mb];
  const bool intra = info.nType & kMbIntra;
  const StoredLevels& stored = gVideo.storedLevels[mb];
  if (stored.quant == info.nQuant && stored.intra == intra) return stored.pattern;
  return QuantiseAt(mb, intra, info.nQuant);
}

void QuantiseRowAhead(int row, int (*quantiserOf)(int mb)) {
  VideoState& v = gVideo;
  const bool mpeg1 = !v.params.mpeg2;
  uint64_t* words = v.codeWords + size_t(row) * v.mbWidth * kMaxMacroblockCodeWords;
  // The slices' DC predictors as they will most likely be: reset at the row's
  // start and by every non-intra macroblock.
  int dc[3] = {0, 0, 0};
  for (int mb = row * v.mbWidth; mb < (row + 1) * v.mbWidth; ++mb) {
    const bool intra = v.mbInfo[mb].nType & kMbIntra;
    const int pattern = QuantiseAt(mb, intra, quantiserOf(mb));
    StoredLevels& stored = v.storedLevels[mb];
    if (!intra) dc[0] = dc[1] = dc[2] = 0;
    for (int c = 0; c < 3; ++c) stored.dcFrom[c] = static_cast<int16_t>(dc[c]);
    const int bits =
        CodeMacroblockBlocks(MacroblockBlock(mb, 0), intra, pattern, mpeg1, dc, words, FieldToolsInUse());
    if (intra) {
      for (int c = 0; c < 3; ++c) dc[c] = MacroblockBlock(mb, 3 + c)[0];  // blocks 3 (luma), 4 (Cb), 5 (Cr)
    }
    for (int c = 0; c < 3; ++c) stored.dcTo[c] = static_cast<int16_t>(dc[c]);
    if (bits < 0) continue;
    stored.codes = words;
    stored.codeBits = bits;
    words += CodeWordCount(bits);
  }
}

int DropResidual(int mb) {
  const bool intra = gVideo.mbInfo[mb].nType & kMbIntra;
  gVideo.storedLevels[mb].quant = 0;
  gVideo.storedLevels[mb].codes = nullptr;
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    int16_t* levels = MacroblockBlock(mb, b);
    std::fill(levels + (intra ? 1 : 0), levels + kCoefficientsPerBlock, int16_t{0});
  }
  return intra ? 0x3F : 0;
}

void ReconstructMacroblock(int mb) {
  VideoState& v = gVideo;
  const _MB_INFO& info = v.mbInfo[mb];
  const bool intra = info.nType & kMbIntra;
  const int pattern = intra ? 0x3F : info.nCodedBlockPattern;
  auto coded = [pattern](int b) { return (pattern >> (kBlocksPerMacroblock - 1 - b)) & 1; };
  const QuantiserRule rule = RuleFor(intra, info.nQuant);
  alignas(64) int16_t values[kBlocksPerMacroblock * 64];
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    if (!coded(b)) continue;
    if (intra) v.kernels.inverseQuantiseIntra(MacroblockBlock(mb, b), values + 64 * b, rule);
    else v.kernels.inverseQuantiseNonIntra(MacroblockBlock(mb, b), values + 64 * b, rule);
  }
  // The four luma blocks go through the inverse DCT together where all are
  // coded, else blocks 0 and 1, 2 and 3 where both are; so do Cb and Cr.
  const bool lumaTogether = (pattern >> 2) == 0xF;
  if (lumaTogether) v.kernels.inverseDctQuad(values);
  for (int b = lumaTogether ? 4 : 0; b < kBlocksPerMacroblock; b += 2) {
    if (coded(b) && coded(b + 1)) {
      v.kernels.inverseDctPair(values + 64 * b);
      continue;
    }
    if (coded(b)) v.kernels.inverseDct(values + 64 * b);
    if (coded(b + 1)) v.kernels.inverseDct(values + 64 * (b + 1));
  }
  // Blocks left out take the prediction as it is.
  alignas(64) static constexpr int16_t kNoResidual[64] = {};
  const int16_t* residual[kBlocksPerMacroblock];
  for (int b = 0; b < kBlocksPerMacroblock; ++b) residual[b] = coded(b) ? values + 64 * b : kNoResidual;
  alignas(64) int16_t lumaInFrameOrder[4 * 64];
  if (info.nDctType) {
    LumaResidualToFrameOrder(residual, lumaInFrameOrder);
    for (int b = 0; b < 4; ++b) residual[b] = lumaInFrameOrder + 64 * b;
  }
  const int col = mb % v.mbWidth, row = mb / v.mbWidth;
  const size_t luma = size_t(16 * row) * v.width + 16 * col, chroma = size_t(8 * row) * v.chromaWidth + 8 * col;
  const uint8_t* const prediction[3] = {v.pred[kLuma] + luma, v.pred[kCb] + chroma, v.pred[kCr] + chroma};
  uint8_t* const dst[3] = {v.curRef[kLuma] + luma, v.curRef[kCb] + chroma, v.curRef[kCr] + chroma};
  v.kernels.addMacroblock(residual, prediction, dst, v.width);
}

void ReconstructRow(int row) {
  // The slices came between: the prediction and the reference planes are in
  // far caches by now.
  ForEachMacroblockAhead(row, {gVideo.pred, gVideo.curRef}, ReconstructMacroblock);
}

}  // namespace tovik
