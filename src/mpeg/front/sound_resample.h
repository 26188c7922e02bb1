#pragma once
// A continuous sample-rate converter for 16-bit stereo sound (libswresample):
// the driver's 44.1 kHz group sound becomes the 48 kHz a DVD carries. One
// converter runs through a whole volume so that no block edge is audible.
#include <cstdint>
#include <vector>

struct SwrContext;

namespace tovik {

class SoundRateConverter {
 public:
  SoundRateConverter(int inputRate, int outputRate);
  ~SoundRateConverter();
  SoundRateConverter(const SoundRateConverter&) = delete;
  SoundRateConverter& operator=(const SoundRateConverter&) = delete;

  bool IsOpen() const { return context_ != nullptr; }

  // Converts `pairs` interleaved stereo pairs and replaces `out` with every
  // value the converter can give now. False when the library fails.
  bool Convert(const int16_t* samples, int pairs, std::vector<int16_t>& out);

 private:
  SwrContext* context_ = nullptr;
};

}  // namespace tovik
