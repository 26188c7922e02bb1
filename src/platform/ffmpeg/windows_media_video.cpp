#include "platform/ffmpeg/windows_media_video.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "platform/ffmpeg/rate_tolerance.h"

namespace tovik {

WindowsMediaVideo::~WindowsMediaVideo() {
  avcodec_free_context(&codec_);
  sws_freeContext(scaler_);
  av_frame_free(&picture_);
  av_packet_free(&packet_);
}

bool WindowsMediaVideo::Open(const WindowsMediaOutput& output, const WindowsMediaInput& input, bool globalHeader) {
  input_ = input;
  frameRateCap_ = output.nFrameRateCap;
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_WMV2);
  if (!encoder || !input.frameRate.Known() || input.nWidth <= 0 || input.nHeight <= 0) return false;
  codec_ = avcodec_alloc_context3(encoder);
  if (!codec_) return false;
  // Coded at the input's own rate, or at the cap when the input is faster.
  thinned_ = frameRateCap_ > 0 && input.frameRate.num > int64_t(frameRateCap_) * input.frameRate.den;
  const AVRational rate =
      thinned_ ? AVRational{frameRateCap_, 1} : AVRational{int(input.frameRate.num), int(input.frameRate.den)};
  codec_->width = output.nWidth;
  codec_->height = output.nHeight;
  codec_->pix_fmt = AV_PIX_FMT_YUV420P;
  codec_->time_base = av_inv_q(rate);
  codec_->framerate = rate;
  HoldLibavcodecBitRate(codec_, int64_t(output.nVideoKbps) * 1000);
  codec_->gop_size = std::max(1, int(std::lround(output.nKeyFrameSeconds * av_q2d(rate))));
  codec_->max_b_frames = 0;
  codec_->thread_count = 1;
  if (globalHeader) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(codec_, encoder, nullptr) < 0) return false;

  scaler_ = sws_getContext(input.nWidth, input.nHeight, AV_PIX_FMT_BGR0, output.nWidth, output.nHeight,
                           AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
  picture_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!scaler_ || !picture_ || !packet_) return false;
  picture_->format = AV_PIX_FMT_YUV420P;
  picture_->width = output.nWidth;
  picture_->height = output.nHeight;
  return av_frame_get_buffer(picture_, 0) >= 0;
}

bool WindowsMediaVideo::Write(int64_t ticks, const uint8_t* rows, int32_t stride, const PacketOut& out) {
  int64_t stamp = ticks;
  if (thinned_) {
    // Slots every 1/cap second, each given the picture nearest its time and
    // stamped with it: evenly spaced, where taking the first picture inside
    // each slot gave 80/80/40 ms steps from 25 frames/s.
    const int64_t slot = (ticks * frameRateCap_ + kTicksPerSecond / 2) / kTicksPerSecond;
    const int64_t slotTicks = (slot * kTicksPerSecond + frameRateCap_ / 2) / frameRateCap_;
    // Nearest when within half an input frame: 2 |slot - ticks| <= 10^7 den / num.
    const bool nearest = 2 * std::abs(slotTicks - ticks) * input_.frameRate.num <=
                         kTicksPerSecond * input_.frameRate.den;
    if (slot <= lastSlot_ || !nearest) return true;
    lastSlot_ = slot;
    stamp = slotTicks;
  }
  if (av_frame_make_writable(picture_) < 0) return false;
  // Rows come bottom-up: start at the top row and step backwards.
  const uint8_t* top[1] = {rows + int64_t(input_.nHeight - 1) * stride};
  const int topStride[1] = {-stride};
  sws_scale(scaler_, top, topStride, 0, input_.nHeight, picture_->data, picture_->linesize);
  picture_->pts = pictures_++;
  stamps_.push_back(stamp);
  if (avcodec_send_frame(codec_, picture_) < 0) return false;
  return Drain(out);
}

bool WindowsMediaVideo::Finish(const PacketOut& out) {
  if (avcodec_send_frame(codec_, nullptr) < 0) return false;
  return Drain(out);
}

bool WindowsMediaVideo::Drain(const PacketOut& out) {
  for (;;) {
    const int code = avcodec_receive_packet(codec_, packet_);
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
    if (code < 0) return false;
    // No B pictures: packets leave in the order the pictures came.
    const int64_t ticks = stamps_.empty() ? 0 : stamps_.front();
    if (!stamps_.empty()) stamps_.pop_front();
    const bool ok = out(packet_, ticks);
    av_packet_unref(packet_);
    if (!ok) return false;
  }
}

}  // namespace tovik
