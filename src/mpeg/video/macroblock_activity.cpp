#include "mpeg/video/macroblock_activity.h"

#include <algorithm>

namespace tovik {
namespace {

// Variance of the 8 x 8 block whose rows are `rowStep` apart.
double BlockVariance(const uint8_t* p, int rowStep) {
  int sum = 0, sumSquares = 0;
  for (int y = 0; y < 8; ++y, p += rowStep)
    for (int x = 0; x < 8; ++x) {
      sum += p[x];
      sumSquares += p[x] * p[x];
    }
  const double mean = sum / 64.0;
  return sumSquares / 64.0 - mean * mean;
}

}  // namespace

double MacroblockActivity(const uint8_t* luma, int stride, bool fieldBlocks) {
  double smallest = 1e30;
  for (int b = 0; b < 4; ++b)
    smallest = std::min(smallest, BlockVariance(luma + (b >> 1) * 8 * stride + (b & 1) * 8, stride));
  if (fieldBlocks)
    for (int b = 0; b < 4; ++b)
      smallest = std::min(smallest, BlockVariance(luma + (b >> 1) * stride + (b & 1) * 8, 2 * stride));
  return smallest + 1;
}

}  // namespace tovik
