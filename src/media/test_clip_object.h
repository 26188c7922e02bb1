#pragma once
// The built-in test clip, opened from "testsrc[:SECONDS[:WIDTHxHEIGHT[:RATE]]]":
// a moving colour pattern with the frame number drawn in it and 16-bit stereo
// 44.1 kHz sound. Every whole second, the frame that starts nearest to it is all
// white and a 1 kHz tone of 50 ms starts on that second's first sample, so that sync and
// drift can be measured on any output.
#include <cstdint>
#include <string>

#include "media/video_object.h"

namespace tovik {

struct TestClipParameters {
  double dSeconds = 10.0;
  int32_t nWidth = 352;
  int32_t nHeight = 288;
  // Exact rate as a fraction: 25/1, 30000/1001, ...
  int32_t nRateNumerator = 25;
  int32_t nRateDenominator = 1;
};

constexpr int32_t kTestClipSampleRate = 44100;
constexpr int32_t kTestClipToneHz = 1000;
constexpr int32_t kTestClipToneSamples = kTestClipSampleRate / 20;  // 50 ms

// True when path names the test clip ("testsrc" or "testsrc:...").
bool IsTestClipPath(const char* path);
// Parses the pseudo-path; false with a reason in error for bad values.
bool ParseTestClipPath(const char* path, TestClipParameters& parameters, std::string& error);

}  // namespace tovik

class TOrvoTestClipObject : public TOrvoVideoObject {
 public:
  TOrvoTestClipObject() = default;
  ~TOrvoTestClipObject() override;

  bool Open(const char* path) override;
  bool Prepare() override;
  bool Close() override;
  bool IsOpen() override;
  bool GetFrame(uint32_t index, _bufferPtr<char>& buffer, int32_t& stride) override;
  bool GetAudio(uint32_t index, _bufferPtr<char>& buffer, int32_t& bytes, int32_t& samples) override;
  const char* ReaderName() const override;

  // First sound sample of frame index: floor(index * 44100 / F + 1/2).
  int64_t FirstSampleOfFrame(int64_t index) const;
  // True for the frame whose time span contains the start of a whole second.
  bool IsWhiteFrame(int64_t index) const;

 private:
  tovik::TestClipParameters parameters_;
};
