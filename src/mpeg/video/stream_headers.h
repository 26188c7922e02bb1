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
extern const int kZigZag[64];

constexpr int kSvcdUserDataBytes = 18;

}  // namespace tovik
