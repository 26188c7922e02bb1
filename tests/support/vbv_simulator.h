#pragma once
// An independent check of a written MPEG video stream against its decoder
// buffer: the video is taken from the file (a program or system stream, or a
// bare video elementary stream), each picture's size is measured from its
// first header to the next picture's, and the buffer of the sequence header
// is simulated as a decoder fills and empties it.
#include <filesystem>

namespace testsupport {

struct VbvReport {
  bool found = false;  // a sequence header and at least one picture
  int pictures = 0;
  // Pictures not completely in the buffer when they are due.
  int underflows = 0;
  // Pictures after which a buffer filled at a constant rate (the picture
  // carries a vbv_delay other than 0xFFFF) would pass its size.
  int overflows = 0;
  // The most bits any run of one second's pictures takes (coding order,
  // pictures per second from the sequence header's frame rate).
  double peakBitsPerSecond = 0;
  double headerBitRate = 0;  // bit/s as the sequence header gives it
  double bufferBits = 0;     // vbv_buffer_size x 16 kbit
  double largestPictureBits = 0;
};

// The buffer fills at the header's bit rate, or at `bitRate` (bit/s) when it
// is above 0 (an MPEG-1 header's variable-rate marker gives no rate). It
// starts as full as the first picture's vbv_delay says, or full when that is
// 0xFFFF; decoding steps one frame period, one and a half after a picture
// that repeats its first field. A buffer holding a variable-rate stream stops
// filling when full.
VbvReport SimulateVbv(const std::filesystem::path& file, double bitRate = 0);

}  // namespace testsupport
