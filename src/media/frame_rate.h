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

// The two fractions name the same rate.
bool SameRate(Rational a, Rational b);

// The frame at rate `to` on screen in the middle of frame index at rate
// `from`: floor((index + 1/2) * to / from). Every picture then appears within
// half a frame at `from` of its own time.
int64_t FrameShownAt(int64_t index, Rational from, Rational to);

// Frames at rate `to` that last as long as `frames` at rate `from`, rounded
// to the nearest (at least one when frames > 0).
int64_t FramesOfSameDuration(int64_t frames, Rational from, Rational to);

}  // namespace tovik
