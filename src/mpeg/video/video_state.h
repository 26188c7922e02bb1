#pragma once
// The video encoder's module state: stream parameters, dimensions, frame
// stores, macroblock records, coefficient store, motion table and the state of
// the picture being coded. One encoder exists; the picture loop owns it and
// motion estimation, prediction and the transforms read and fill it.
#include <cstdint>

#include "mpeg/video/macroblock.h"
#include "mpeg/video/stream_parameters.h"
#include "mpeg/video/video_kernels.h"

namespace tovik {

constexpr int kGopLength = 15;      // N
constexpr int kAnchorDistance = 3;  // M

constexpr int kLuma = 0;
constexpr int kCb = 1;
constexpr int kCr = 2;

constexpr int kForward = 0;
constexpr int kBackward = 1;
constexpr int kHorizontal = 0;
constexpr int kVertical = 1;

// Row 0 for P pictures (distance M); row i (1..M-1) for the B pictures i
// frames after the previous anchor. Indices [forward, backward][h, v].
struct MotionTableRow {
  int fCode[2][2];
  int searchRange[2][2];  // pels
};

// What the coefficient store's levels of a macroblock are: its current
// coefficients quantised at `quant` (0: nothing to use again), with their
// coded block pattern, and, when they were made ahead of the slices, the
// macroblock's block data coded from them (CodeMacroblockBlocks), codeBits
// long: an intra macroblock's DCs coded against the predictors dcFrom,
// which leave them at dcTo.
struct StoredLevels {
  int quant;
  bool intra;
  int pattern;
  const uint64_t* codes;  // null: the slices code the blocks from the levels
  int codeBits;
  int16_t dcFrom[3];
  int16_t dcTo[3];
};

struct VideoState {
  VideoStreamParameters params;
  // The inner loops' routines, chosen at video start.
  VideoKernels kernels = VideoKernelsFor(kVariantPacked, 0);

  // Dimensions.
  int mbWidth = 0;   // macroblock columns
  int mbHeight = 0;  // macroblock rows
  int mbCount = 0;
  int width = 0;  // coded luma size = 16 x macroblocks; the luma stride
  int height = 0;
  int chromaWidth = 0;  // the chroma stride
  int chromaHeight = 0;

  // Frame stores, one plane per component [kLuma, kCb, kCr] of the coded size.
  uint8_t* newRef[3] = {};  // reconstructed anchors
  uint8_t* oldRef[3] = {};
  uint8_t* auxRef[3] = {};  // reconstructed B picture
  uint8_t* newOrg[3] = {};  // pictures as read from the input
  uint8_t* oldOrg[3] = {};
  uint8_t* auxOrg[3] = {};
  uint8_t* pred[3] = {};    // the prediction of the current picture
  uint8_t* curOrg[3] = {};  // the source and reconstruction being coded
  uint8_t* curRef[3] = {};

  // Clip table: clip[i] = i clamped to 0..255 for i in -384..639.
  uint8_t* clipTable = nullptr;
  const uint8_t* clip = nullptr;  // clipTable + 384

  _MB_INFO* mbInfo = nullptr;
  int16_t* blocks = nullptr;  // 6 blocks x 64 levels per macroblock, raster order
  // The same layout: the forward DCT of each block's prediction error (DCT
  // methods 0 and 1), shared with `blocks`' allocation.
  int16_t* coefficients = nullptr;
  StoredLevels* storedLevels = nullptr;  // one per macroblock
  // Room for the block data coded ahead: each row of macroblocks has
  // kMaxMacroblockCodeWords per macroblock, filled from its start.
  uint64_t* codeWords = nullptr;

  // Quantiser matrices in raster order.
  uint16_t intraMatrix[64] = {};
  uint16_t nonIntraMatrix[64] = {};
  bool loadNonIntraMatrix = false;  // transmitted in the sequence header

  MotionTableRow motionTable[kAnchorDistance] = {};

  // The picture being coded.
  int codedIndex = 0;  // c
  int pictureType = 0; // 1 I, 2 P, 3 B
  int displayIndex = 0;
  int gopStart = 0;    // f0
  int temporalReference = 0;
  int fCode[2][2] = {};       // [forward, backward][h, v]; 15 when unused
  int searchRange[2][2] = {}; // pels
  int topFieldFirst = 0;
  int repeatFirstField = 0;
  int progressiveFrame = 1;
};

extern VideoState gVideo;

// Whether the current picture is coded with the field tools (field DCT,
// field prediction, alternate scan): an interlaced stream's pictures that
// are not flagged progressive_frame (with which frame_pred_frame_dct must
// be 1).
inline bool FieldToolsInUse() { return gVideo.params.interlaced && !gVideo.progressiveFrame; }

// Address of macroblock `mb`'s block `b` in the coefficient store.
inline int16_t* MacroblockBlock(int mb, int b) {
  return gVideo.blocks + (mb * kBlocksPerMacroblock + b) * kCoefficientsPerBlock;
}
inline int16_t* MacroblockCoefficients(int mb, int b) {
  return gVideo.coefficients + (mb * kBlocksPerMacroblock + b) * kCoefficientsPerBlock;
}

}  // namespace tovik
