#pragma once
// Rate-distortion thinning of a quantised block: a level of magnitude 1
// whose run/level code costs more bits than the error it removes is worth
// (at the trade-off lambda, squared error per bit) becomes 0. Decided from
// the block's end backwards, so each level is judged with the runs the
// later decisions left. Coefficients are in the decoder's reconstruction
// domain, where squared error equals the picture's.
#include <cstdint>

#include "mpeg/video/quantise.h"

namespace tovik {

// True when any level that is coded (an intra block's AC, every non-intra
// level) is still non-zero.
bool ThinBlockLevels(const int16_t* coefficients, int16_t* levels, const QuantiserRule& rule, bool intra,
                     bool alternateScan, double lambda);

}  // namespace tovik
