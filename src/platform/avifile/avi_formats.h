#pragma once
// The records of an AVI file as this reader sees them, read field by field
// from little-endian bytes (never by casting file bytes onto structs).
#include <cstdint>
#include <vector>

namespace tovik {

constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

constexpr uint32_t kStreamTypeVideo = MakeFourCC('v', 'i', 'd', 's');
constexpr uint32_t kStreamTypeAudio = MakeFourCC('a', 'u', 'd', 's');

constexpr uint16_t kWaveFormatPcm = 0x0001;
constexpr uint16_t kWaveFormatMpegLayer3 = 0x0055;

// 'strh': the stream header.
struct AviStreamHeader {
  uint32_t fccType = 0;
  uint32_t fccHandler = 0;
  uint32_t dwFlags = 0;
  uint16_t wPriority = 0;
  uint16_t wLanguage = 0;
  uint32_t dwInitialFrames = 0;
  uint32_t dwScale = 0;
  uint32_t dwRate = 0;
  uint32_t dwStart = 0;
  uint32_t dwLength = 0;
  uint32_t dwSuggestedBufferSize = 0;
  uint32_t dwQuality = 0;
  uint32_t dwSampleSize = 0;
  int16_t rcLeft = 0;
  int16_t rcTop = 0;
  int16_t rcRight = 0;
  int16_t rcBottom = 0;
};

// A video stream's 'strf': the bitmap header, then codec data or a palette.
struct BitmapInfo {
  uint32_t biSize = 0;
  int32_t biWidth = 0;
  int32_t biHeight = 0;
  uint16_t biPlanes = 0;
  uint16_t biBitCount = 0;
  uint32_t biCompression = 0;
  uint32_t biSizeImage = 0;
  uint32_t biClrUsed = 0;
  std::vector<uint8_t> extra;  // the bytes after the header
};

// An audio stream's 'strf'.
struct WaveFormat {
  uint16_t wFormatTag = 0;
  uint16_t nChannels = 0;
  uint32_t nSamplesPerSec = 0;
  uint32_t nAvgBytesPerSec = 0;
  uint16_t nBlockAlign = 0;
  uint16_t wBitsPerSample = 0;
};

bool ParseBitmapInfo(const std::vector<uint8_t>& format, BitmapInfo& info);
bool ParseWaveFormat(const std::vector<uint8_t>& format, WaveFormat& wave);

}  // namespace tovik
