#pragma once
// Synthetic 4:2:0 test frames with motion: a drifting textured background and
// a sharp-edged patterned block crossing it at a sub-pel-unfriendly speed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace videotest {

inline std::vector<uint8_t> MovingFrame(int width, int height, int index) {
  std::vector<uint8_t> frame(size_t(width) * height * 3 / 2);
  uint8_t* y = frame.data();
  const double shiftX = 1.5 * index, shiftY = 0.75 * index;
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      const double x = c + shiftX, yy = r + shiftY;
      double v = 128 + 50 * std::sin(x / 6.0) * std::cos(yy / 9.0) + 30 * std::sin((x + 2 * yy) / 23.0);
      v += ((c * 7 + r * 13) % 11) - 5;  // fine detail
      y[size_t(r) * width + c] = static_cast<uint8_t>(std::lround(std::fmin(255, std::fmax(0, v))));
    }
  // The block moves 3 pels right and 2 down per frame, wrapping around.
  const int size = std::min(width, height) / 3;
  const int bx = (5 + 3 * index) % (width - size), by = (4 + 2 * index) % (height - size);
  for (int r = 0; r < size; ++r)
    for (int c = 0; c < size; ++c)
      y[size_t(by + r) * width + bx + c] = ((r / 4 + c / 4) % 2) ? 230 : 25;

  uint8_t* u = frame.data() + size_t(width) * height;
  uint8_t* v = u + size_t(width / 2) * (height / 2);
  for (int r = 0; r < height / 2; ++r)
    for (int c = 0; c < width / 2; ++c) {
      const size_t at = size_t(r) * (width / 2) + c;
      u[at] = static_cast<uint8_t>(128 + 40 * std::sin((c + index) / 8.0));
      v[at] = static_cast<uint8_t>(128 + 40 * std::cos((r + 0.5 * index) / 7.0));
    }
  for (int r = by / 2; r < (by + size) / 2; ++r)
    for (int c = bx / 2; c < (bx + size) / 2; ++c) v[size_t(r) * (width / 2) + c] = 200;
  return frame;
}

// The whole picture pans 9 pels right and 6 up per frame: three times what
// the default search window reaches between anchors.
inline std::vector<uint8_t> PanningFrame(int width, int height, int index) {
  std::vector<uint8_t> frame(size_t(width) * height * 3 / 2);
  const int shiftX = 9 * index, shiftY = -6 * index;
  const auto texture = [](int x, int y) {
    const double v = 128 + 50 * std::sin(x / 6.0) * std::cos(y / 9.0) + 30 * std::sin((x + 2 * y) / 23.0) +
                     (((x * 7 + y * 13) % 11 + 11) % 11) - 5;
    return static_cast<uint8_t>(std::lround(std::fmin(255, std::fmax(0, v))));
  };
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) frame[size_t(r) * width + c] = texture(c + shiftX, r + shiftY);
  uint8_t* u = frame.data() + size_t(width) * height;
  uint8_t* v = u + size_t(width / 2) * (height / 2);
  for (int r = 0; r < height / 2; ++r)
    for (int c = 0; c < width / 2; ++c) {
      const size_t at = size_t(r) * (width / 2) + c;
      u[at] = texture(3 * (c + shiftX / 2), r + shiftY / 2);
      v[at] = texture(c + shiftX / 2, 5 * (r + shiftY / 2));
    }
  return frame;
}

// Interlaced footage: two moving frames half a frame apart woven into the
// two fields, the top field the earlier one (the block jumps 3 pels right and
// 2 down between the fields, so its edges comb). Chroma lines alternate
// between the fields as the luma lines do.
inline std::vector<uint8_t> InterlacedFrame(int width, int height, int index) {
  std::vector<uint8_t> frame = MovingFrame(width, height, 2 * index);
  const std::vector<uint8_t> later = MovingFrame(width, height, 2 * index + 1);
  const size_t luma = size_t(width) * height;
  for (int r = 1; r < height; r += 2)
    std::copy_n(later.begin() + size_t(r) * width, width, frame.begin() + size_t(r) * width);
  for (size_t plane = luma; plane < frame.size(); plane += luma / 4)
    for (int r = 1; r < height / 2; r += 2)
      std::copy_n(later.begin() + plane + size_t(r) * (width / 2), width / 2,
                  frame.begin() + plane + size_t(r) * (width / 2));
  return frame;
}

// White noise in all three planes, different in every frame: no quantiser
// and no prediction makes it cheap.
inline std::vector<uint8_t> NoiseFrame(int width, int height, int index) {
  std::vector<uint8_t> frame(size_t(width) * height * 3 / 2);
  uint32_t state = 2463534242u + 977u * static_cast<uint32_t>(index);
  for (uint8_t& sample : frame) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    sample = static_cast<uint8_t>(state >> 24);
  }
  return frame;
}

}  // namespace videotest
