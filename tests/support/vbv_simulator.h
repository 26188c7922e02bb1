#pragma once
// An independent model of the video decoder's buffer (the VBV), rebuilt from
// a written file: the picture sizes and the timing come from the video
// elementary stream itself (sequence header, picture headers and their
// extensions), never from the encoder's own bookkeeping.
//
// Decoding starts with the first picture and goes on a picture period (with
// repeated fields, one and a half or more) at a time. When every picture
// states its vbv_delay, each picture's start code arrives that long before its
// decoding time and the bytes between two start codes enter at a steady rate,
// which may not exceed the sequence header's bit rate. When any picture says
// 0xFFFF the stream is variable-rate: bits enter at the bit rate while the
// buffer has room, and decoding starts once it is full (or the whole stream
// is in); such a buffer cannot overflow.
#include <filesystem>

namespace testsupport {

struct VbvReport {
  bool found = false;  // a sequence header and at least one picture
  int pictures = 0;
  int underflows = 0;  // pictures not completely in the buffer when they are due
  // Pictures whose decoding time finds the buffer over its size (only a
  // stream whose every picture states its vbv_delay can overflow).
  int overflows = 0;
  double peakBitsPerSecond = 0;  // the most picture bits decoded in any one second
  double headerBitRate = 0;      // bit/s, from the sequence header
  double bufferBits = 0;         // vbv_buffer_size x 16 kbit
  double largestPictureBits = 0;
};

// A program stream (MPEG-1 system or MPEG-2 program stream; its first video
// stream is taken) or a video elementary stream. The buffer fills at the
// header's bit rate, or at `bitRate` (bit/s) when that is above 0 (an MPEG-1
// header's variable-rate marker gives no rate).
VbvReport SimulateVbv(const std::filesystem::path& file, double bitRate = 0);

}  // namespace testsupport
