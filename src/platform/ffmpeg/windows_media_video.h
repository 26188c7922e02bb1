#pragma once
// The video half of the Windows Media writer: 32-bit bottom-up rows scaled
// whole to the coded size, thinned to the frame-rate cap, and coded as WMV 8.
// Each coded picture leaves with the time stamp its rows were handed over with.
#include <cstdint>
#include <deque>
#include <functional>

#include "platform/ffmpeg/windows_media_format.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace tovik {

class WindowsMediaVideo {
 public:
  // Takes each coded packet, its time stamp in ticks (100 ns); false stops the coding.
  using PacketOut = std::function<bool(AVPacket* packet, int64_t ticks)>;

  WindowsMediaVideo() = default;
  ~WindowsMediaVideo();
  WindowsMediaVideo(const WindowsMediaVideo&) = delete;
  WindowsMediaVideo& operator=(const WindowsMediaVideo&) = delete;

  // False when the encoder refuses the format.
  bool Open(const WindowsMediaOutput& output, const WindowsMediaInput& input, bool globalHeader);
  const AVCodecContext* Context() const { return codec_; }

  // Codes the picture stamped `ticks` (or drops it to keep under the cap).
  bool Write(int64_t ticks, const uint8_t* rows, int32_t stride, const PacketOut& out);
  // Codes what the encoder still holds.
  bool Finish(const PacketOut& out);
  // Pictures given to the encoder: those Write did not drop.
  int64_t PicturesTaken() const { return pictures_; }

 private:
  bool Drain(const PacketOut& out);

  AVCodecContext* codec_ = nullptr;
  SwsContext* scaler_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVPacket* packet_ = nullptr;
  WindowsMediaInput input_;
  int32_t frameRateCap_ = 0;
  bool thinned_ = false;  // the input is faster than the cap
  int64_t lastSlot_ = -1;
  int64_t pictures_ = 0;
  std::deque<int64_t> stamps_;  // of the pictures inside the encoder, in order
};

}  // namespace tovik
