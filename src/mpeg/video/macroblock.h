#pragma once
// The per-macroblock record shared by motion estimation, prediction,
// transform, macroblock coding and rate control. One per macroblock, raster
// order.
#include <cstdint>

struct _MB_INFO {
  int nType;               // tovik::kMb... flags
  int nMotionType;         // tovik::kMotion...
  int nDctType;            // 0 frame DCT, 1 field DCT
  int nQuant;              // quantiser value (2 x quantiser_scale_code)
  int nCodedBlockPattern;  // one bit per block, block 0 in bit 5
  int bSkipped;
  int nMotionVector[2][2][2];  // [forward, backward][first, second field][horizontal, vertical], half-pels
  int nFieldSelect[2][2];      // [forward, backward][first, second field]
  int nDualPrimeDiff[2];       // horizontal, vertical
  int nPredictionError;        // set by motion estimation, read by rate control
  double dActivity;            // set by rate control
};

namespace tovik {

// _MB_INFO::nType flags
constexpr int kMbIntra = 1;
constexpr int kMbPattern = 2;
constexpr int kMbBackward = 4;
constexpr int kMbForward = 8;
constexpr int kMbQuant = 16;

// _MB_INFO::nMotionType
constexpr int kMotionField = 1;
constexpr int kMotionFrame = 2;
constexpr int kMotionDualPrime = 3;

constexpr int kBlocksPerMacroblock = 6;
constexpr int kCoefficientsPerBlock = 64;

}  // namespace tovik
