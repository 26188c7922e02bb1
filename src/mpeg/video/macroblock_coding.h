#pragma once
// The slices and macroblocks of the current picture: quantiser choice,
// quantisation of the picture's stored coefficients per macroblock, skipping,
// and the variable-length coding of types, vectors, patterns and
// coefficients, where the block data coded ahead (QuantiseRowAhead) no longer
// holds. The reconstruction follows the picture's final coding.
#include <cstdint>

class BitWriter;

namespace tovik {

// Codes every slice of the current picture after its headers, from its
// prediction and coefficients (TransformRow); a macroblock whose prediction
// changes here is transformed again. False, after reporting the range error,
// when a DC or AC value cannot be coded. `rowWanted` is told each row before
// its slice starts (and may wait until the row is ready), `rowCoded` each row
// whose macroblocks the slices are done with.
bool CodePictureSlices(BitWriter& writer, void (*rowWanted)(int row), void (*rowCoded)(int row));

// The pieces of the macroblock syntax, on their own for tests.
void WriteAddressIncrement(BitWriter& writer, int increment);
// One motion vector component difference with the given f_code.
void WriteMotionDifference(BitWriter& writer, int difference, int fCode);
// One block in zig-zag order (or the alternate scan); `intra` codes the DC against *dcPredictor.
// False after reporting an out-of-range value.
bool WriteBlock(BitWriter& writer, const int16_t* block, bool intra, bool mpeg1, int component,
                int* dcPredictor, bool alternateScan = false);

}  // namespace tovik
