#pragma once
// The spatial activity of a macroblock that modulates its quantiser: the
// smallest variance of its 8 x 8 luma blocks, plus 1.
#include <cstdint>

namespace tovik {

// `luma` is the macroblock's top-left pel. With fieldBlocks the four blocks
// of its two fields (alternate lines) count too, as interlaced pictures ask.
double MacroblockActivity(const uint8_t* luma, int stride, bool fieldBlocks);

}  // namespace tovik
