#pragma once
// A block's levels in scan order (zig-zag, or the alternate scan of
// interlaced pictures) with the mask of the non-zero ones, as the run/level
// coding reads them.
#include <cstdint>

namespace tovik {

// Bit i of the result is set when the i-th level in zig-zag order is
// non-zero; ordered[i] holds that level for every set bit i (the entries of
// clear bits are zero or left as they were).
using ZigZagOrderFunction = uint64_t (*)(const int16_t levels[64], int16_t ordered[64]);

uint64_t ZigZagOrder(const int16_t levels[64], int16_t ordered[64]);
// The same by two permutes of 512-bit vectors; only where HaveVeryWideVectors().
uint64_t ZigZagOrderVeryWide(const int16_t levels[64], int16_t ordered[64]);
// The same in the alternate scan.
uint64_t AlternateScanOrder(const int16_t levels[64], int16_t ordered[64]);
uint64_t AlternateScanOrderVeryWide(const int16_t levels[64], int16_t ordered[64]);

}  // namespace tovik
