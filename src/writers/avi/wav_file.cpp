#include "writers/avi/wav_file.h"

#include <cstring>

namespace tovik {
namespace {

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

bool WavFile::Create(const std::string& path) {
  Close();
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return false;
  dataBytes_ = 0;
  uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0};
  Put32(h + 24, 44100);
  Put32(h + 28, 176400);
  h[32] = 4;
  h[34] = 16;
  std::memcpy(h + 36, "data", 4);
  return std::fwrite(h, 1, sizeof h, file_) == sizeof h;
}

bool WavFile::WouldOverflow(int32_t count) const { return dataBytes_ + 2 * uint64_t(count) > kMaxDataBytes; }

bool WavFile::Append(const int16_t* values, int32_t count) {
  if (!file_ || count < 0 || WouldOverflow(count)) return false;
  const size_t bytes = 2 * size_t(count);
  if (std::fwrite(values, 1, bytes, file_) != bytes) return false;
  dataBytes_ += bytes;
  return true;
}

bool WavFile::Close() {
  if (!file_) return true;
  uint8_t size[4];
  bool ok = true;
  Put32(size, uint32_t(dataBytes_ + 36));
  ok = std::fseek(file_, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
  Put32(size, uint32_t(dataBytes_));
  ok = ok && std::fseek(file_, 40, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file_) == 4;
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  return ok;
}

}  // namespace tovik
