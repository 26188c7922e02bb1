#pragma once
// The sound half of the Windows Media writer: 16-bit interleaved PCM placed
// at its time stamp (a gap becomes silence, an overlap is dropped), converted
// to the coded rate and channels, and coded as WMA 2 in whole codec frames.
#include <cstdint>
#include <functional>

#include "platform/ffmpeg/windows_media_format.h"

struct AVAudioFifo;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace tovik {

class WindowsMediaAudio {
 public:
  // Takes each coded packet (time stamps in the codec's time base); false stops the coding.
  using PacketOut = std::function<bool(AVPacket* packet)>;

  WindowsMediaAudio() = default;
  ~WindowsMediaAudio();
  WindowsMediaAudio(const WindowsMediaAudio&) = delete;
  WindowsMediaAudio& operator=(const WindowsMediaAudio&) = delete;

  // False when the encoder refuses the format.
  bool Open(const WindowsMediaOutput& output, const WindowsMediaInput& input, bool globalHeader);
  const AVCodecContext* Context() const { return codec_; }

  // Codes `frames` sample frames that start at `ticks` (100 ns).
  bool Write(int64_t ticks, const int16_t* values, int32_t frames, const PacketOut& out);
  // Codes the rest, the last codec frame completed with silence.
  bool Finish(const PacketOut& out);

  // Input sample frames taken so far, silence for gaps included.
  int64_t SamplesTaken() const { return taken_; }

 private:
  bool LeadIn();
  bool Convert(const int16_t* values, int32_t frames);
  bool CodeWholeFrames(bool last, const PacketOut& out);
  bool Drain(const PacketOut& out);

  AVCodecContext* codec_ = nullptr;
  SwrContext* resampler_ = nullptr;
  AVAudioFifo* fifo_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  WindowsMediaInput input_;
  int64_t taken_ = 0;
  int64_t coded_ = 0;  // output samples handed to the codec
};

}  // namespace tovik
