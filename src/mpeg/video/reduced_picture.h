#pragma once
// Quarter-size pictures for the motion search beyond the window: each pel the
// rounded mean of a 4 x 4 square of luma.
#include <cstdint>
#include <vector>

namespace tovik {

// Bytes after the last row that the wide searches may load (and ignore).
constexpr int kReducedPadding = 64;

struct ReducedPicture {
  std::vector<uint8_t> pels;  // width x height, then kReducedPadding bytes
  int width = 0, height = 0;
};

// Sizes `out` for a width x height luma plane (multiples of 16).
void SizeReducedPicture(int width, int height, ReducedPicture& out);
// The four rows of `out` that macroblock row `row` of the plane reduces to;
// `out` sized for the plane first. Rows may be reduced on any thread.
void ReduceMacroblockRow(const uint8_t* plane, int width, int row, ReducedPicture& out);

}  // namespace tovik
