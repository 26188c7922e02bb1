/*
 * Writes 44100 Hz 16-bit stereo sound as a WAV file. Create writes a 44-byte header whose sizes
 * are 0, Append adds raw values while counting bytes, and Close writes both sizes before closing
 * the file.
 */
#include "writers/avi/wav_file.h"

#include <cerrno>
#include <cstring>

namespace tovik {
namespace {

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

bool WavFile::Fail() {
  error_ = errno ? std::strerror(errno) : "the write failed";
  return false;
}

bool WavFile::Create(const std::string& path) {
  Close();
  error_.clear();
  // errno is cleared first so that Fail does not report an older error.
  errno = 0;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return Fail();
  dataBytes_ = 0;
  uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0};
  Put32(h + 24, 44100);
  // 44100 frames of 2 channels x 2 bytes make 176400 bytes per second.
  Put32(h + 28, 176400);
  h[32] = 4;
  h[34] = 16;
  std::memcpy(h + 36, "data", 4);
  return std::fwrite(h, 1, sizeof h, file_) == sizeof h || Fail();
}

bool WavFile::WouldOverflow(int32_t count) const { return dataBytes_ + 2 * uint64_t(count) > kMaxDataBytes; }

bool WavFile::Append(const int16_t* values, int32_t count) {
  if (!file_ || count < 0 || WouldOverflow(count)) return false;
  const size_t bytes = 2 * size_t(count);
  errno = 0;
  if (std::fwrite(values, 1, bytes, file_) != bytes) return Fail();
  dataBytes_ += bytes;
  return true;
}

bool WavFile::Close() {
  if (!file_) return true;
  uint8_t size[4];
  bool ok = true;
  errno = 0;
  // The RIFF size leaves out the header's first 8 bytes: 1000 data bytes give 1036.
  Put32(size, uint32_t(dataBytes_ + 36));
  ok = std::fseek(file_, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
  Put32(size, uint32_t(dataBytes_));
  ok = ok && std::fseek(file_, 40, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
  // fclose runs even when writing the sizes failed, and the file is marked closed either way.
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  return ok || Fail();
}

}  // namespace tovik
