#pragma once
// The run/level codes of one block's coefficients (B.14 of ISO/IEC 13818-2,
// with the escape of either standard) as a bit string of their own. They do
// not depend on anything the slices decide as they go, so a picture's are
// made ahead on every thread and only copied into the stream by the slices.
// An intra block's string starts after its DC, whose code depends on the
// slice's predictor.
#include <cstdint>

namespace tovik {

// The longest string: 64 MPEG-1 escapes of 28 bits and the end of block.
constexpr int kMaxBlockCodeWords = (64 * 28 + 2 + 63) / 64;

inline int CodeWordCount(int bits) { return (bits + 63) / 64; }

// A pair that has no code.
struct AcRangeError {
  int run = 0;
  int level = 0;
};

// The AC levels of an intra block, or all 64 of a non-intra one, in zig-zag
// order as run/level codes, then the end of block, into `words` most
// significant bit first. Returns the bit count; -1, with the pair in *error,
// when a level cannot be coded (magnitude above 255 for MPEG-1, above 2047
// for MPEG-2). Reports nothing, so it may run on any thread.
int CodeBlockCoefficients(const int16_t* levels, bool intra, bool mpeg1, uint64_t words[kMaxBlockCodeWords],
                          AcRangeError* error);

}  // namespace tovik
