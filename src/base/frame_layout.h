#pragma once
// The one picture layout exchanged between sources, group and encoders:
// 32 bits a pixel (blue, green, red, 0), rows bottom-up, stride width * 4.
#include <cstdint>

namespace tovik {

constexpr int32_t kFrameBytesPerPixel = 4;

constexpr int32_t FrameStride(int32_t width) { return width * kFrameBytesPerPixel; }

// Bytes of a whole frame; 64-bit so that absurd sizes can be refused before use.
constexpr int64_t FrameBytes(int32_t width, int32_t height) {
  return static_cast<int64_t>(width) * height * kFrameBytesPerPixel;
}

// Largest frame any source may report: keeps every frame buffer well inside
// the 32-bit element count of _bufferPtr.
constexpr int32_t kMaxFrameDimension = 8192;

constexpr bool IsValidFrameSize(int32_t width, int32_t height) {
  return width > 0 && height > 0 && width <= kMaxFrameDimension && height <= kMaxFrameDimension;
}

}  // namespace tovik
