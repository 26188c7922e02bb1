#pragma once
// A source for driving the MPEG encoder in tests: frames and per-frame sound
// come from functions of the frame index, in the frame layout and as 16-bit
// stereo 44.1 kHz.
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "base/frame_layout.h"
#include "media/video_object.h"

struct Bgr {
  uint8_t b = 0, g = 0, r = 0;
};

class ScriptedSource : public TOrvoVideoObject {
 public:
  using FrameFunction = std::function<Bgr(uint32_t frame, int x, int y)>;  // y counts from the top
  using SoundFunction = std::function<std::optional<std::vector<int16_t>>(uint32_t frame)>;

  ScriptedSource(int width, int height, int frames, FrameFunction picture, SoundFunction sound)
      : picture_(std::move(picture)), sound_(std::move(sound)) {
    nWidth = width;
    nHeight = height;
    nFrameCount = frames;
    dFrameRate = 25.0;
    nChannels = 2;
    nBytesPerSample = 2;
    nSampleRate = 44100;
    bOpen = bPrepared = 1;
  }

  bool IsOpen() override { return true; }

  bool GetFrame(uint32_t index, _bufferPtr<char>& buffer, int32_t& stride) override {
    if (index >= nFrameCount) return false;
    stride = tovik::FrameStride(nWidth);
    if (!buffer.EnsureSize(static_cast<int32_t>(tovik::FrameBytes(nWidth, nHeight)))) return false;
    auto* out = reinterpret_cast<uint8_t*>(buffer.Data());
    for (int row = 0; row < nHeight; ++row)
      for (int x = 0; x < nWidth; ++x) {
        const Bgr c = picture_(index, x, nHeight - 1 - row);
        uint8_t* p = out + row * stride + x * 4;
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
        p[3] = 0;
      }
    return true;
  }

  bool GetAudio(uint32_t index, _bufferPtr<char>& buffer, int32_t& bytes, int32_t& samples) override {
    const auto values = sound_(index);
    if (!values) return false;
    bytes = static_cast<int32_t>(values->size() * 2);
    samples = bytes / 4;
    if (!buffer.EnsureSize(bytes)) return false;
    std::memcpy(buffer.Data(), values->data(), bytes);
    return true;
  }

 private:
  FrameFunction picture_;
  SoundFunction sound_;
};
