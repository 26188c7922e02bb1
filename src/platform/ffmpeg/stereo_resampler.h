#pragma once
// A continuous sample-rate converter for interleaved 16-bit stereo sound
// (libswresample). One converter runs through a whole stream so that no block
// edge is audible; the group's sound and the DVD's 48 kHz sound both use it.
#include <cstdint>
#include <vector>

struct SwrContext;

namespace tovik {

class StereoResampler {
 public:
  StereoResampler() = default;
  ~StereoResampler();
  StereoResampler(const StereoResampler&) = delete;
  StereoResampler& operator=(const StereoResampler&) = delete;

  // Starts over from inputRate to outputRate (both at most INT_MAX).
  // phaseShift > 0 asks for 2^phaseShift filter phases, for ratios that must
  // repeat exactly; 0 keeps the library's default. False when the library refuses.
  bool Open(int64_t inputRate, int64_t outputRate, int phaseShift = 0);
  void Close();
  bool IsOpen() const { return context_ != nullptr; }

  // Converts `pairs` interleaved stereo pairs and appends every value the
  // converter can give now to `out`; null samples drain what it still holds.
  // False when the library fails (`out` keeps what it had).
  bool Append(const int16_t* samples, int pairs, std::vector<int16_t>& out);

 private:
  SwrContext* context_ = nullptr;
};

}  // namespace tovik
