#pragma once
// The run/level codes of one block's coefficients (B.14 of ISO/IEC 13818-2,
// with the escape of either standard) as a bit string of their own. They do
// not depend on anything the slices decide as they go, so a picture's are
// made ahead on every thread and only copied into the stream by the slices.
// An intra block's string starts after its DC, whose code depends on the
// slice's predictor.
#include <cstdint>

namespace tovik {

// The longest block: 64 MPEG-1 escapes of 28 bits and the end of block (an
// intra block, with its DC code of at most 20 bits, is shorter).
constexpr int kMaxBlockCodeWords = (64 * 28 + 2 + 63) / 64;
constexpr int kMaxMacroblockCodeWords = 6 * kMaxBlockCodeWords;

inline int CodeWordCount(int bits) { return (bits + 63) / 64; }

// A pair that has no code.
struct AcRangeError {
  int run = 0;
  int level = 0;
};

// The AC levels of an intra block, or all 64 of a non-intra one, in zig-zag
// order (or the alternate scan) as run/level codes, then the end of block,
// into `words` most significant bit first. Returns the bit count; -1, with
// the pair in *error, when a level cannot be coded (magnitude above 255 for
// MPEG-1, above 2047 for MPEG-2). Reports nothing, so it may run on any
// thread.
int CodeBlockCoefficients(const int16_t* levels, bool intra, bool mpeg1, uint64_t words[kMaxBlockCodeWords],
                          AcRangeError* error, bool alternateScan = false);

// An intra DC difference that can be coded: below 256 in magnitude for
// MPEG-1, below 2048 for MPEG-2.
bool IntraDcInRange(int difference, bool mpeg1);
// Its size code (B.12 luma, component 0; B.13 chroma) and its bits: at most 20.
struct IntraDcCode {
  uint32_t bits;
  int length;
};
IntraDcCode CodeIntraDc(int difference, int component);

// All of a macroblock's block data as the slices write it: the blocks in
// `pattern` (block 0 in bit 5) one after the other, an intra block's DC
// coded against dcPredictor[component], which then takes its DC level.
// `blocks` holds the six blocks' levels. Returns the bit count; -1 when a
// value cannot be coded (the slices code the macroblock again and report
// it). Runs on any thread.
int CodeMacroblockBlocks(const int16_t* blocks, bool intra, int pattern, bool mpeg1, int dcPredictor[3],
                         uint64_t words[kMaxMacroblockCodeWords], bool alternateScan = false);

}  // namespace tovik
