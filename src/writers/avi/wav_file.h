#pragma once
// The WAV file beside an AVI: a 44-byte header, then 44.1 kHz 16-bit stereo.
#include <cstdint>
#include <cstdio>
#include <string>

namespace tovik {

class WavFile {
 public:
  WavFile() = default;
  ~WavFile() { Close(); }
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;

  bool Create(const std::string& path);
  // False when the write fails or would take the data past what the header can state.
  bool Append(const int16_t* values, int32_t count);
  bool WouldOverflow(int32_t count) const;
  // Writes the sizes into the header.
  bool Close();
  bool IsOpen() const { return file_ != nullptr; }
  // Why the last call failed ("No space left on device", ...).
  const std::string& Error() const { return error_; }
  uint64_t Bytes() const { return 44 + dataBytes_; }

  // The most data bytes a WAV header can state (its RIFF size is data + 36).
  static constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

 private:
  FILE* file_ = nullptr;
  uint64_t dataBytes_ = 0;
  std::string error_;

  bool Fail();
};

}  // namespace tovik
