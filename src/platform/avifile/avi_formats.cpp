#include "platform/avifile/avi_formats.h"

#include "platform/avifile/little_endian.h"

namespace tovik {

bool ParseBitmapInfo(const std::vector<uint8_t>& format, BitmapInfo& info) {
  if (format.size() < 40) return false;
  const uint8_t* p = format.data();
  info.biSize = ReadLE32(p);
  info.biWidth = static_cast<int32_t>(ReadLE32(p + 4));
  info.biHeight = static_cast<int32_t>(ReadLE32(p + 8));
  info.biPlanes = ReadLE16(p + 12);
  info.biBitCount = ReadLE16(p + 14);
  info.biCompression = ReadLE32(p + 16);
  info.biSizeImage = ReadLE32(p + 20);
  info.biClrUsed = ReadLE32(p + 32);
  info.extra.assign(format.begin() + 40, format.end());
  return true;
}

bool ParseWaveFormat(const std::vector<uint8_t>& format, WaveFormat& wave) {
  if (format.size() < 14) return false;
  const uint8_t* p = format.data();
  wave.wFormatTag = ReadLE16(p);
  wave.nChannels = ReadLE16(p + 2);
  wave.nSamplesPerSec = ReadLE32(p + 4);
  wave.nAvgBytesPerSec = ReadLE32(p + 8);
  wave.nBlockAlign = ReadLE16(p + 12);
  wave.wBitsPerSample = format.size() >= 16 ? ReadLE16(p + 14) : 8;
  return true;
}

}  // namespace tovik
