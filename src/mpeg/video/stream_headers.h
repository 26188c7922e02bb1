#pragma once
// The headers of the video elementary stream: sequence header with its
// MPEG-2 extensions, GOP header, picture header with its coding extension and
// the SVCD scan-information placeholder, and the sequence end code. Each one
// starts byte-aligned.
class BitWriter;

namespace tovik {

// Sequence header, and for the MPEG-2 types the sequence extension and the
// sequence display extension.
void WriteSequenceHeader(BitWriter& writer);
// GOP header for the GOP whose first display index is gopStart.
void WriteGopHeader(BitWriter& writer, int gopStart, bool closedGop);
// Picture header of the current picture (runs the VBV step), the picture
// coding extension for the MPEG-2 types and, in SVCD I pictures, the
// scan-information placeholder.
void WritePictureHeader(BitWriter& writer);
void WriteSequenceEnd(BitWriter& writer);

// The zig-zag scan: kZigZag[i] is the raster index of the i-th coefficient.
inline constexpr int kZigZag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The alternate scan of interlaced pictures, which reaches down the columns
// first: kAlternateScan[i] is the raster index of the i-th coefficient.
inline constexpr int kAlternateScan[64] = {
    0,  8,  16, 24, 1,  9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49, 41, 33, 26, 18, 3,  11,
    4,  12, 19, 27, 34, 42, 50, 58, 35, 43, 51, 59, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44,
    52, 60, 37, 45, 53, 61, 22, 30, 7,  15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63};

constexpr int kSvcdUserDataBytes = 18;

}  // namespace tovik
