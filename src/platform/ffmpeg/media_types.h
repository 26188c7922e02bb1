#pragma once
// Plain types shared by the media-stream layer and its users: stream time in
// 100 ns ticks, read outcomes, the decoded picture surface and the PCM format.
#include <cstdint>

namespace tovik {

// Stream time unit of the media-stream layer: 100 ns.
constexpr int64_t kTicksPerSecond = 10'000'000;

// Outcome of reading a picture or a stretch of sound.
enum class StreamReadResult {
  Ready,       // the data is there
  Failed,      // nothing at that position (past the end, undecodable data)
  Unseekable,  // the file refused to be positioned
  Stuck,       // the decoder kept taking data without ever delivering any
};

// An exact frame rate num/den; 0/0 when the file does not tell.
struct MediaRate {
  int64_t num = 0;
  int64_t den = 0;
  bool Known() const { return num > 0 && den > 0; }
  double Value() const { return Known() ? static_cast<double>(num) / static_cast<double>(den) : 0.0; }
};

// A decoded picture: 32 bits a pixel in the byte order blue, green, red, 0,
// top row first, rows pitch bytes apart (pitch >= width * 4).
struct VideoSurface {
  int32_t width = 0;
  int32_t height = 0;
  int32_t pitch = 0;
  const uint8_t* pixels = nullptr;
};

// Interleaved PCM as the layer delivers it: 8-bit unsigned or 16-bit signed
// little-endian, one or two channels, at the track's own rate.
struct PcmFormat {
  int32_t sampleRate = 0;
  int32_t channels = 0;
  int32_t bitsPerSample = 0;
  int32_t BlockAlign() const { return channels * bitsPerSample / 8; }
};

}  // namespace tovik
