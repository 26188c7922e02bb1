#pragma once
// Frame rates as exact fractions, so that sample positions derived from them
// do not drift: 29.97 is 30000/1001, 23.976 is 24000/1001.
#include <cstdint>

namespace tovik {

struct Rational {
  int64_t nNumerator = 25;
  int64_t nDenominator = 1;
};

// The fraction a double frame rate stands for (denominators 1, 1001, 1000,
// then the nearest fraction over 1 000 000). Non-positive rates give 25/1.
Rational RationalFrameRate(double rate);

// floor(index * sampleRate / rate + 1/2): the first sound sample of frame index.
int64_t SampleOfFrame(int64_t index, int64_t sampleRate, Rational rate);

}  // namespace tovik
