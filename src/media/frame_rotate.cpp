#include "media/frame_rotate.h"

#include <cstring>

#include "base/frame_layout.h"

namespace tovik {

void RotatedSize(int32_t width, int32_t height, int32_t clockwise, int32_t& rotatedWidth, int32_t& rotatedHeight) {
  const bool quarter = clockwise == 90 || clockwise == 270;
  rotatedWidth = quarter ? height : width;
  rotatedHeight = quarter ? width : height;
}

bool RotateFrame(const char* source, _bufferPtr<char>& target, int32_t width, int32_t height, int32_t clockwise) {
  int32_t W = 0, H = 0;
  RotatedSize(width, height, clockwise, W, H);
  if (!target.EnsureSize(static_cast<int32_t>(FrameBytes(W, H)))) return false;
  const auto* in = reinterpret_cast<const uint32_t*>(source);
  auto* out = reinterpret_cast<uint32_t*>(target.Data());
  // Rows are stored bottom-up: picture row y (from the top) is memory row height - 1 - y.
  auto pixel = [&](int32_t x, int32_t y) { return in[static_cast<int64_t>(height - 1 - y) * width + x]; };
  for (int32_t Y = 0; Y < H; ++Y) {
    uint32_t* row = out + static_cast<int64_t>(H - 1 - Y) * W;
    for (int32_t X = 0; X < W; ++X) {
      switch (clockwise) {
        case 90:
          row[X] = pixel(Y, height - 1 - X);
          break;
        case 180:
          row[X] = pixel(width - 1 - X, height - 1 - Y);
          break;
        case 270:
          row[X] = pixel(width - 1 - Y, X);
          break;
        default:
          row[X] = pixel(X, Y);
      }
    }
  }
  return true;
}

}  // namespace tovik
