#pragma once
// The MP3 settings shared by every AVI job of the process, and the MP3 sound
// path of one AVI volume over libmp3lame.
#include <cstdint>
#include <vector>

#include "platform/lame/lame_encoder.h"

struct _LAME_SETTINGS {
  int32_t nLameBitrate = 192;  // kbit/s
  int32_t nLameStereo = 0;     // 0 stereo, 1 joint stereo
  int32_t nLameQuality = 3;    // 1 very high .. 8 poor
  int32_t nLameLowpass = 19500;  // Hz; -1 off
  int32_t nLameHighpass = -1;    // Hz; -1 off
};

_LAME_SETTINGS LameGetSettings();
void LameSetSettings(const _LAME_SETTINGS& settings);

namespace tovik {

class Mp3Sound {
 public:
  // A new encoder with the process-wide settings; false after its message.
  bool Open();
  // Interleaved stereo values in; MP3 bytes appended.
  bool Encode(const int16_t* values, int32_t count, std::vector<uint8_t>& out);
  // The frames the encoder still holds.
  bool Flush(std::vector<uint8_t>& out);
  void Close() { encoder_.Close(); }
  // The MPEG Layer-3 wave format of the stream.
  std::vector<uint8_t> WaveFormat() const;
  uint32_t AverageBytesPerSecond() const;

 private:
  LameEncoder encoder_;
  _LAME_SETTINGS settings_;
  int32_t delayToDrop_ = 0;
  std::vector<int16_t> left_, right_;
};

}  // namespace tovik
