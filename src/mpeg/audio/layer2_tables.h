#pragma once
// Constant tables of ISO/IEC 11172-3 Layer II used by the encoder.
#include <cstdint>

namespace tovik {

constexpr int kSubbands = 32;
constexpr int kSamplesPerFrame = 1152;  // per channel
constexpr int kSlotsPerPart = 12;        // subband samples per subband in one part
constexpr int kPartsPerFrame = 3;
constexpr int kChannels = 2;
constexpr int kScaleFactorCount = 63;  // index 63 marks a subband that is not sent

// Scale factor values 2^(1 - i/3), i = 0..62.
extern const double kScaleFactors[kScaleFactorCount];

// Bit rates in kbit/s for bitrate_index 0..14 (0 is free format, unused).
extern const int kLayer2Bitrates[15];

// One quantisation class of Table C.5 (3, 5, 7, 9, 15, ... 65,535 levels).
struct QuantClass {
  int levels;
  int bits;       // bits per code, or per group of three for grouped classes
  bool grouped;   // three samples share one code
  int signBits;   // n: smallest number of bits with 2^n >= levels
  double a, b;    // q = a * value + b
};
constexpr int kQuantClassCount = 17;
extern const QuantClass kQuantClasses[kQuantClassCount];
// Signal-to-noise ratio by allocation: index 0 is no allocation, then class 0..16.
extern const double kClassSnr[kQuantClassCount + 1];

// One of the Layer II bit-allocation tables B.2a to B.2d.
struct AllocationTable {
  int subbandLimit;
  int allocBits[kSubbands];      // bits of the allocation code per subband
  int8_t classOf[kSubbands][16];  // quantisation class per code; -1 for code 0
};
extern const AllocationTable kAllocationTableA;  // B.2a, limit 27
extern const AllocationTable kAllocationTableB;  // B.2b, limit 30
extern const AllocationTable kAllocationTableC;  // B.2c, limit 8
extern const AllocationTable kAllocationTableD;  // B.2d, limit 12

// The table for a total bit rate and sampling rate (stereo: half the bit rate per channel).
const AllocationTable& SelectAllocationTable(int bitrateKbps, int samplingRateHz);

// The analysis window of Table C.1 as multiples of 2^-21: C[i] = kAnalysisWindow[i] / 2^21.
extern const int32_t kAnalysisWindow[512];

}  // namespace tovik
