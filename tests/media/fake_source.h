/*
 * Stands in for a decoded video source in tests. The constructor fills the base object's size,
 * rate and sound fields and marks the source open and prepared. GetFrame paints a pattern that
 * changes with the frame index, and GetAudio renders the caller's signal into exactly the samples
 * that belong to each frame. Two counters record how many frame and sound requests got past the
 * range check, so a test can see how often the group read from the source.
 */
#pragma once
// A source of made-up frames and sound for testing the group: any size,
// frame rate and PCM format, sound sample-exact per frame.
#include <cmath>
#include <cstring>
#include <functional>

#include "base/frame_layout.h"
#include "media/frame_rate.h"
#include "media/video_object.h"

class FakeSource : public TOrvoVideoObject {
 public:
  // signal(n): the sound at sample n of the track, from -1 to 1.
  FakeSource(int width, int height, int64_t frames, double frameRate = 25.0, int sampleRate = 44100,
             int channels = 2, int bytesPerSample = 2,
             std::function<double(int64_t)> signal = [](int64_t n) { return std::sin(n * 0.05); })
      : signal_(std::move(signal)) {
    nWidth = width;
    nHeight = height;
    nFrameCount = frames;
    dFrameRate = frameRate;
    nSampleRate = sampleRate;
    nChannels = channels;
    nBytesPerSample = bytesPerSample;
    // Both flags are set here, so the source counts as open and prepared with no file behind it.
    bOpen = bPrepared = 1;
  }

  bool IsOpen() override { return true; }

  bool GetFrame(uint32_t index, _bufferPtr<char>& buffer, int32_t& stride) override {
    // An index at or past nFrameCount fails before the counter moves, so framesRead counts only
    // requests that were in range.
    if (index >= nFrameCount) return false;
    ++framesRead;
    stride = tovik::FrameStride(nWidth);
    if (!buffer.EnsureSize(static_cast<int32_t>(tovik::FrameBytes(nWidth, nHeight)))) return false;
    // Every fourth byte is zero and the rest shift with the frame index, so neighbouring frames
    // differ: frame 2, byte 5 holds (6 + 5) & 0xff = 11.
    for (int64_t i = 0; i < tovik::FrameBytes(nWidth, nHeight); ++i)
      buffer[static_cast<int32_t>(i)] = static_cast<char>((i % 4 == 3) ? 0 : (index * 3 + i) & 0xff);
    return true;
  }

  int64_t FirstSample(int64_t index) const {
    // GetAudio takes differences of this value, so consecutive blocks meet with no gap and no
    // overlap.
    return tovik::SampleOfFrame(index, nSampleRate, tovik::RationalFrameRate(dFrameRate));
  }

  bool GetAudio(uint32_t index, _bufferPtr<char>& buffer, int32_t& bytes, int32_t& samples) override {
    if (!withSound || index >= nFrameCount) return false;
    ++blocksRead;
    const int64_t first = FirstSample(index);
    // At 25 frames/s and 44100 Hz each block holds 1764 samples.
    const int64_t count = FirstSample(index + 1) - first;
    bytes = static_cast<int32_t>(count * nChannels * nBytesPerSample);
    samples = static_cast<int32_t>(count);
    if (!buffer.EnsureSize(bytes)) return false;
    auto* out = reinterpret_cast<unsigned char*>(buffer.Data());
    for (int64_t i = 0; i < count; ++i)
      for (int c = 0; c < nChannels; ++c) {
        // Channel 1 carries the negated signal, so a swap of channels or a mono copy shows up in a
        // test.
        const double v = signal_(first + i) * (c == 1 ? -1.0 : 1.0);
        // One byte per sample is unsigned around 128; any other width is written as 16-bit.
        if (nBytesPerSample == 1) {
          *out++ = static_cast<unsigned char>(std::lround(128 + 127 * v));
        } else {
          const int16_t s = static_cast<int16_t>(std::lround(32000 * v));
          // memcpy writes the sample whatever the alignment of out.
          std::memcpy(out, &s, 2);
          out += 2;
        }
      }
    return true;
  }

  // When set to false, every GetAudio fails, as for a source with no sound.
  bool withSound = true;
  int framesRead = 0;
  int blocksRead = 0;

 private:
  std::function<double(int64_t)> signal_;
};
