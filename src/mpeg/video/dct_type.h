#pragma once
// The dct_type of a macroblock of an interlaced picture: its luma error is
// transformed as a frame (blocks of alternate lines of both fields) or by
// fields (the top field's lines in blocks 0 and 1, the bottom field's in
// blocks 2 and 3), by the vertical activity of the two arrangements.
#include <cstdint>

namespace tovik {

// The vertical activity of the 16 x 16 luma error e = source - prediction
// in both arrangements: frame[0] = sum of (e[r + 1] - e[r])^2 over the 15
// pairs of neighbouring lines, [1] = sum of (e[r + 2] - e[r])^2 over the 14
// pairs of neighbouring lines of one field. `source` and `prediction` point
// at the macroblock's top-left luma sample, rows `stride` apart.
using VerticalActivityFunction = void (*)(const uint8_t* source, const uint8_t* prediction, int stride,
                                          uint32_t activity[2]);
void VerticalActivityPortable(const uint8_t* source, const uint8_t* prediction, int stride, uint32_t activity[2]);
void VerticalActivityPacked(const uint8_t* source, const uint8_t* prediction, int stride, uint32_t activity[2]);

// Field DCT where the fields' own lines differ less than half as much as the
// frame's: below that, fine horizontal detail that is not combing would
// take it too, and lose more at the same quantiser than it saves (on a
// panned interlaced pattern, 2.1 dB more luma for 3% fewer bytes than frame
// DCT; taking field DCT wherever the fields differ less gave 3.5% more).
inline bool FieldDctChosen(const uint32_t activity[2]) { return 2 * uint64_t(activity[1]) < activity[0]; }

// A macroblock's 16 x 16 luma samples by fields: the top field's 8 lines,
// then the bottom field's, into `out` (16 samples a row).
void ArrangeLumaByFields(const uint8_t* luma, int stride, uint8_t out[256]);
// The luma of four residual blocks made by fields back into frame order.
void LumaResidualToFrameOrder(const int16_t* const byFields[4], int16_t out[4 * 64]);

}  // namespace tovik
