#pragma once
// A small, independent reader of MPEG-1 system streams and MPEG-2 program
// streams for the tests: packs, their SCR, the packets in them with time
// stamps and payloads, and every problem it meets as text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace muxtest {

struct Packet {
  int streamId = 0;
  size_t offset = 0;         // of the start code in the file
  size_t payloadOffset = 0;  // of the first elementary-stream byte
  int payloadBytes = 0;
  std::optional<int64_t> pts;  // 90 kHz
  std::optional<int64_t> dts;
  bool bufferField = false;
  int bufferScale = 0;
  int bufferSize = 0;
  int stuffing = 0;  // 0xFF bytes in the header
};

struct Pack {
  size_t offset = 0;
  size_t size = 0;
  bool mpeg2 = false;
  int64_t scr = 0;  // 27 MHz ticks
  uint32_t muxRate = 0;
  bool systemHeader = false;
  std::vector<uint8_t> systemHeaderBytes;
  std::vector<Packet> packets;
  int trailingZeros = 0;
};

struct Stream {
  std::vector<Pack> packs;
  bool endCode = false;
  std::vector<std::string> problems;

  // The elementary stream of one stream id, payloads concatenated.
  std::vector<uint8_t> elementary(const std::vector<uint8_t>& file, int streamId) const;
};

Stream walk(const std::vector<uint8_t>& file);

int64_t readStamp(const uint8_t* b);  // 5-byte PTS/DTS field, 90 kHz

// The decoder's input buffer of one elementary stream, rebuilt from the file:
// each packet's payload enters at its pack's SCR (no later than the real
// byte arrival, so the fill is never underestimated), each access unit
// (picture with the headers in front of it, or Layer II frame) leaves at its
// decoding time (its DTS or PTS, or the previous unit's time plus one unit's
// duration when its packet carries no stamp). Late: the packet holding a
// unit's last byte has not fully arrived, at the pack's mux rate, by the
// unit's decoding time.
struct BufferCheck {
  int streamId = 0;
  int64_t bufferBytes = 0;  // from the packet's buffer field or the system header
  int units = 0;
  int overflows = 0;  // packets that overfill the buffer
  int underflows = 0; // units late at their decoding time
  int64_t peakBytes = 0;
  std::vector<std::string> problems;  // the first few, in words
};

// One report per audio or video stream that the file holds.
std::vector<BufferCheck> checkDecoderBuffers(const std::vector<uint8_t>& file, const Stream& s);

}  // namespace muxtest
