#pragma once
// Sound samples per video frame at the rates the tests use, worked out by
// hand rather than asked of the code: frame k of a track begins at sample
// floor(k x sample rate / frame rate + 1/2). These values are the
// expectation wherever a test checks how sound is cut into frames.
#include <array>
#include <cstdint>
#include <vector>

namespace testsupport {

struct SoundPerFrame {
  double framesPerSecond;
  int sampleRate;
  std::vector<int> samples;         // of frames 0..79; a single value holds for every frame
  std::array<int64_t, 3> firstOf;   // the first sample of frames 90, 1,000 and 30,000
};

const std::vector<SoundPerFrame>& SoundPerFrameTable();

// Samples of frame k, and the first sample of frame k (up to frame 80, or
// any frame of a single-value row, or frames 90, 1,000 and 30,000). A rate
// or frame the table does not hold fails the test and gives -1.
int64_t HandSamplesOfFrame(double framesPerSecond, int sampleRate, int64_t frame);
int64_t HandFirstSample(double framesPerSecond, int sampleRate, int64_t frame);

}  // namespace testsupport
