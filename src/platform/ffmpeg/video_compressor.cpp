#include "platform/ffmpeg/video_compressor.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <fstream>
#include <sstream>

extern "C" {
#include <libavutil/log.h>
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "platform/ffmpeg/ffmpeg_library.h"
#include "platform/ffmpeg/rate_tolerance.h"
#include "platform/messages/messages.h"

namespace tovik {
namespace {

constexpr uint32_t FourCC(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

// One compressor of the table: which libavcodec encoder makes it (the first
// one present) and the pictures it takes.
struct CompressorEntry {
  VideoCompressorInfo info;
  const char* encoders[2];
  AVPixelFormat pixelFormat;  // AV_PIX_FMT_NONE: uncompressed rows, no encoder
  uint16_t nBitCount;         // the bitmap header's bits per pixel
  bool bEvenSize;             // chroma halved in both directions
};

const CompressorEntry kCompressors[] = {
    {{FourCC("XVID"), "xvid", "Xvid-compatible MPEG-4", true, false}, {"libxvid", "mpeg4"}, AV_PIX_FMT_YUV420P, 24, true},
    {{FourCC("MP42"), "msmpeg4v2", "Microsoft MPEG-4 version 2", true, false}, {"msmpeg4v2", nullptr}, AV_PIX_FMT_YUV420P, 24, true},
    {{FourCC("DIV3"), "msmpeg4v3", "Microsoft MPEG-4 version 3 (DivX 3)", true, false}, {"msmpeg4", nullptr}, AV_PIX_FMT_YUV420P, 24, true},
    {{FourCC("MJPG"), "mjpeg", "Motion JPEG", false, false}, {"mjpeg", nullptr}, AV_PIX_FMT_YUVJ420P, 24, true},
    {{FourCC("HFYU"), "huffyuv", "HuffYUV, lossless RGB", false, true}, {"huffyuv", nullptr}, AV_PIX_FMT_BGRA, 32, false},
    {{FourCC("FFV1"), "ffv1", "FFV1, lossless RGB", false, true}, {"ffv1", nullptr}, AV_PIX_FMT_0RGB32, 32, false},
    {{FourCC("ULRG"), "utvideo-rgb", "Ut Video, lossless RGB", false, true}, {"utvideo", nullptr}, AV_PIX_FMT_GBRP, 24, false},
    {{FourCC("ULY0"), "utvideo", "Ut Video YUV 4:2:0", false, false}, {"utvideo", nullptr}, AV_PIX_FMT_YUV420P, 12, true},
    {{FourCC("H264"), "h264", "H.264 (x264)", true, false}, {"libx264", nullptr}, AV_PIX_FMT_YUV420P, 24, true},
    {{FourCC("dvsd"), "dv", "DV (720x576 at 25, 720x480 at 29.97 frames/s)", false, false}, {"dvvideo", nullptr}, AV_PIX_FMT_YUV420P, 24, true},
    {{FourCC("DIB "), "uncompressed", "Uncompressed RGB (DIB)", false, true}, {nullptr, nullptr}, AV_PIX_FMT_NONE, 24, false},
};

const CompressorEntry* EntryOf(uint32_t fcc) {
  for (const CompressorEntry& e : kCompressors)
    if (e.info.fccHandler == fcc) return &e;
  return nullptr;
}

const AVCodec* EncoderOf(const CompressorEntry& entry) {
  for (const char* name : entry.encoders)
    if (name)
      if (const AVCodec* codec = avcodec_find_encoder_by_name(name)) return codec;
  return nullptr;
}

bool IsDV(const CompressorEntry& e) { return e.info.fccHandler == FourCC("dvsd"); }
bool IsX264(const AVCodec* codec) { return codec && std::string(codec->name) == "libx264"; }
bool IsXvid(const AVCodec* codec) { return codec && std::string(codec->name) == "libxvid"; }

// DV's two sizes: PAL 4:2:0, NTSC 4:1:1.
AVPixelFormat PixelFormatFor(const CompressorEntry& e, int32_t height) {
  if (IsDV(e)) return height == 480 ? AV_PIX_FMT_YUV411P : AV_PIX_FMT_YUV420P;
  return e.pixelFormat;
}

// Below this a bit-rate encoder cannot hold its rate (and some abort in a
// second pass that cannot converge).
int32_t LeastBitrateKbps(int32_t width, int32_t height, double frameRate) {
  return std::max(16, int32_t(std::ceil(double(width) * height * frameRate / 40000.0)));
}

// libavcodec's own rate control takes the process down when the first pass
// shows that the asked rate cannot be reached: try the opening in a child first.
bool SecondPassOpensSafely(AVCodecContext* context, const AVCodec* codec) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // The child's failure is reported by the parent; its own last words go nowhere.
    setenv("LIBC_FATAL_STDERR_", "1", 1);
    av_log_set_level(AV_LOG_QUIET);  // no message layer in a forked child
    const int silent = open("/dev/null", O_WRONLY);
    if (silent >= 0) dup2(silent, STDERR_FILENO);
    _exit(avcodec_open2(context, codec, nullptr) < 0 ? 1 : 0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The asked rate within a few per cent. x264 keeps to a tenth of its own
// default tolerance, one pass and two (a one-second buffer held its one pass
// too, at 1.4 dB less on street footage; its second pass fell 5.5 % short on
// a noisy clip).
void SetBitRate(AVCodecContext* context, const AVCodec* codec, int64_t bitsPerSecond) {
  if (!IsX264(codec)) return HoldLibavcodecBitRate(context, bitsPerSecond);
  context->bit_rate = bitsPerSecond;
  av_opt_set(context->priv_data, "x264-params", "ratetol=0.1", 0);
}

uint32_t RowBytes24(int32_t width) { return (uint32_t(width) * 3 + 3) & ~3u; }

}  // namespace

std::vector<VideoCompressorInfo> InstalledVideoCompressors() {
  std::vector<VideoCompressorInfo> list;
  for (const CompressorEntry& e : kCompressors)
    if (e.pixelFormat == AV_PIX_FMT_NONE || EncoderOf(e)) list.push_back(e.info);
  return list;
}

const VideoCompressorInfo* FindVideoCompressor(uint32_t fccHandler) {
  const CompressorEntry* e = EntryOf(fccHandler);
  return e && (e->pixelFormat == AV_PIX_FMT_NONE || EncoderOf(*e)) ? &e->info : nullptr;
}

const VideoCompressorInfo* FindVideoCompressorNamed(const std::string& name) {
  // Any case: the listing shows "xvid" beside its handler "XVID".
  for (const CompressorEntry& e : kCompressors)
    if (strcasecmp(name.c_str(), e.info.szName) == 0) return FindVideoCompressor(e.info.fccHandler);
  return nullptr;
}

CompressorOptions DefaultCompressorOptions(uint32_t fccHandler, int32_t bitrateKbps) {
  CompressorOptions o;
  o.fccHandler = fccHandler;
  o.nBitrateKbps = bitrateKbps;
  // H.264 counts its quantiser on another scale.
  o.nQuantiser = fccHandler == FourCC("H264") ? 23 : 4;
  return o;
}

std::string CompressorRefusal(const VideoCompressorInfo& info, int32_t width, int32_t height, double frameRate,
                              const CompressorOptions& options) {
  const CompressorEntry* e = EntryOf(info.fccHandler);
  if (!e) return "This video codec is not known.";
  if (e->pixelFormat != AV_PIX_FMT_NONE && !EncoderOf(*e))
    return FormatMessage("The %s video codec is not in this build.", info.szDescription);
  if (width <= 0 || height <= 0) return FormatMessage("%d x %d is no frame size.", width, height);
  if (e->bEvenSize && (width % 2 || height % 2))
    return FormatMessage("%s needs an even frame size; %d x %d is not.", info.szDescription, width, height);
  if (IsDV(*e) && !(width == 720 && height == 576 && std::fabs(frameRate - 25) < 0.01) &&
      !(width == 720 && height == 480 && std::fabs(frameRate - 29.97) < 0.01))
    return FormatMessage("DV takes 720 x 576 at 25 frames/s or 720 x 480 at 29.97 frames/s, not %d x %d at %.3f.",
                         width, height, frameRate);
  if (options.nKeyInterval < 1 || options.nKeyInterval > 1000)
    return FormatMessage("The key-frame interval must be 1 to 1000 frames, not %d.", options.nKeyInterval);
  if (info.bLossless || IsDV(*e)) return "";
  const bool x264 = IsX264(EncoderOf(*e));
  if (options.nRateMode == 1) {
    const int low = x264 ? 0 : 1, high = x264 ? 51 : 31;
    if (options.nQuantiser < low || options.nQuantiser > high)
      return FormatMessage("The quantiser of %s must be %d to %d, not %d.", info.szDescription, low, high,
                           options.nQuantiser);
    return "";
  }
  const int32_t least = LeastBitrateKbps(width, height, frameRate);
  if (options.nBitrateKbps < least || options.nBitrateKbps > 200000)
    return FormatMessage("%s at %d x %d and %.3f frames/s needs a video bit rate of %d to 200000 kbit/s, not %d.",
                         info.szDescription, width, height, frameRate, least, options.nBitrateKbps);
  return "";
}

bool VideoCompressor::Fail(const std::string& why) {
  if (error_.empty()) error_ = why;
  return false;
}

bool VideoCompressor::Open(const VideoCompressorInfo& info, int32_t width, int32_t height, double frameRate,
                           const CompressorOptions& options, const std::string& statsPath) {
  Close();
  RouteFfmpegLogging();
  error_.clear();
  const std::string refusal = CompressorRefusal(info, width, height, frameRate, options);
  if (!refusal.empty()) return Fail(refusal);
  info_ = info;
  width_ = width;
  height_ = height;
  framesIn_ = 0;
  open_ = true;
  if (EntryOf(info.fccHandler)->pixelFormat == AV_PIX_FMT_NONE) return true;
  if (!OpenCodec(frameRate, options, statsPath)) {
    Close();
    return false;
  }
  return true;
}

bool VideoCompressor::OpenCodec(double frameRate, const CompressorOptions& options, const std::string& statsPath) {
  const CompressorEntry& e = *EntryOf(info_.fccHandler);
  const AVCodec* codec = EncoderOf(e);
  context_ = avcodec_alloc_context3(codec);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!context_ || !frame_ || !packet_) return Fail("Out of memory for the video codec.");
  const AVPixelFormat format = PixelFormatFor(e, height_);
  context_->width = width_;
  context_->height = height_;
  context_->pix_fmt = format;
  // The stream's rate as the AVI header states it: frames per 1000 s (DV: its own rates).
  context_->time_base = IsDV(e) ? (height_ == 480 ? AVRational{1001, 30000} : AVRational{1, 25})
                                : av_inv_q(av_d2q(frameRate, 1001000));  // 30000/1001 exactly
  context_->framerate = av_inv_q(context_->time_base);
  context_->thread_count = 1;
  context_->max_b_frames = 0;  // AVI holds frames in the order they are shown
  context_->gop_size = options.nKeyInterval;
  if (format == AV_PIX_FMT_YUVJ420P) context_->color_range = AVCOL_RANGE_JPEG;
  if (!info_.bLossless && !IsDV(e)) {
    if (options.nRateMode == 1) {
      if (IsX264(codec)) {
        av_opt_set_int(context_->priv_data, "qp", options.nQuantiser, 0);
      } else {
        context_->flags |= AV_CODEC_FLAG_QSCALE;
        context_->global_quality = FF_QP2LAMBDA * options.nQuantiser;
      }
    } else {
      const int64_t bitsPerSecond = int64_t(options.nBitrateKbps) * 1000;
      SetBitRate(context_, codec, bitsPerSecond);
      if (IsXvid(codec)) {
        // libxvid's own rate control cannot be held to the rate: we choose each frame's quantiser.
        context_->flags |= AV_CODEC_FLAG_QSCALE;
        context_->global_quality = FF_QP2LAMBDA * QuantiserControl::kFirstPassQuantiser;
        const double rate = av_q2d(context_->framerate);
        if (options.nPassRole == kSinglePass) {
          quantiserControl_.emplace(bitsPerSecond, rate, 1, 31);
        } else if (options.nPassRole == kSecondPass) {
          std::vector<int64_t> firstPassBits;
          std::ifstream in(statsPath);
          for (int64_t bits = 0; in >> bits;) firstPassBits.push_back(bits);
          if (firstPassBits.empty()) return Fail("The statistics of the first pass cannot be read.");
          quantiserControl_.emplace(bitsPerSecond, rate, 1, 31, std::move(firstPassBits));
        }
        ownPasses_ = options.nPassRole != kSinglePass;
      }
    }
  }
  if (IsXvid(codec)) {
    // Four vectors a macroblock and trellis quantisation: at quantiser 4 on
    // street footage 6 % fewer bits at 0.13 dB more than libxvid's defaults,
    // for 30 % more time (rate-distortion decisions add 2 % for 6 times it).
    context_->flags |= AV_CODEC_FLAG_4MV;
    av_opt_set_int(context_, "trellis", 1, AV_OPT_SEARCH_CHILDREN);
  }
  if (IsX264(codec)) {
    av_opt_set(context_->priv_data, "tune", "zerolatency", 0);
    av_opt_set_int(context_->priv_data, "forced-idr", 1, 0);
  }

  statsPath_ = statsPath;
  firstPass_ = options.nPassRole == kFirstPass && info_.bTwoPass;
  if (info_.bTwoPass && options.nPassRole != kSinglePass && !ownPasses_) {
    if (IsX264(codec)) {
      // x264 keeps its own statistics file.
      av_opt_set(context_->priv_data, "stats", statsPath.c_str(), 0);
      firstPass_ = false;
    }
    if (options.nPassRole == kFirstPass) {
      context_->flags |= AV_CODEC_FLAG_PASS1;
    } else {
      context_->flags |= AV_CODEC_FLAG_PASS2;
      if (!IsX264(codec)) {
        std::ifstream in(statsPath, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!in || text.str().empty()) return Fail("The statistics of the first pass cannot be read.");
        context_->stats_in = av_strdup(text.str().c_str());
      }
    }
  }
  if ((context_->flags & AV_CODEC_FLAG_PASS2) && !IsX264(codec) && !SecondPassOpensSafely(context_, codec))
    return Fail(FormatMessage("%s cannot bring this video down to %d kbit/s; choose a higher video bit rate.",
                              info_.szDescription, options.nBitrateKbps));
  if (avcodec_open2(context_, codec, nullptr) < 0)
    return Fail(FormatMessage("The %s video codec refuses %d x %d pictures with these settings.", info_.szDescription,
                              width_, height_));
  frame_->format = format;
  frame_->width = width_;
  frame_->height = height_;
  if (av_frame_get_buffer(frame_, 0) < 0) return Fail("Out of memory for the video codec.");
  return true;
}

bool VideoCompressor::ReceivePacket(std::vector<uint8_t>& chunk, bool& keyFrame) {
  chunk.clear();
  keyFrame = false;
  const int result = avcodec_receive_packet(context_, packet_);
  if (result == AVERROR(EAGAIN)) return true;
  if (result < 0) return Fail("The video codec failed to compress a frame.");
  chunk.assign(packet_->data, packet_->data + packet_->size);
  keyFrame = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
  av_packet_unref(packet_);
  if (firstPass_ && context_->stats_out) statistics_ += context_->stats_out;
  return true;
}

void VideoCompressor::CompressUncompressed(const uint8_t* pixels, int32_t stride, std::vector<uint8_t>& chunk) {
  // Rows stay bottom-up, as a bitmap keeps them; each is padded to 4 bytes.
  const uint32_t rowBytes = RowBytes24(width_);
  chunk.assign(size_t(rowBytes) * height_, 0);
  for (int32_t y = 0; y < height_; ++y) {
    const uint8_t* in = pixels + size_t(y) * stride;
    uint8_t* out = chunk.data() + size_t(y) * rowBytes;
    for (int32_t x = 0; x < width_; ++x, in += 4, out += 3) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    }
  }
}

bool VideoCompressor::Compress(const uint8_t* pixels, int32_t stride, std::vector<uint8_t>& chunk, bool& keyFrame) {
  if (!open_) return Fail("The video codec is not open.");
  if (!context_) {
    CompressUncompressed(pixels, stride, chunk);
    keyFrame = true;
    return true;
  }
  if (!scaler_) {
    // Full-range 4:2:0 (Motion JPEG) is asked of the scaler as plain 4:2:0 with
    // its range set: the same planes, without its deprecated format.
    const bool fullRange = context_->pix_fmt == AV_PIX_FMT_YUVJ420P;
    scaler_ = sws_getContext(width_, height_, AV_PIX_FMT_BGR0, width_, height_,
                             fullRange ? AV_PIX_FMT_YUV420P : context_->pix_fmt,
                             SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (!scaler_) return Fail("The pictures cannot be converted for the video codec.");
    int *inverse = nullptr, *table = nullptr, sourceRange = 0, targetRange = 0, brightness = 0, contrast = 0,
        saturation = 0;
    if (fullRange && sws_getColorspaceDetails(scaler_, &inverse, &sourceRange, &table, &targetRange, &brightness,
                                              &contrast, &saturation) >= 0)
      sws_setColorspaceDetails(scaler_, inverse, sourceRange, table, 1, brightness, contrast, saturation);
  }
  if (av_frame_make_writable(frame_) < 0) return Fail("Out of memory for the video codec.");
  // The frame layout is bottom-up: start at the last row and step back.
  const uint8_t* source[1] = {pixels + size_t(height_ - 1) * stride};
  const int sourceStride[1] = {-stride};
  sws_scale(scaler_, source, sourceStride, 0, height_, frame_->data, frame_->linesize);
  return SendFrame(chunk, keyFrame);
}

bool VideoCompressor::TakesPlanes() const { return open_ && context_ && context_->pix_fmt == AV_PIX_FMT_YUV420P; }

bool VideoCompressor::CompressPlanes(const PlanarPicture& planes, std::vector<uint8_t>& chunk, bool& keyFrame) {
  if (!TakesPlanes()) return Fail("The video codec does not take 4:2:0 planes.");
  if (av_frame_make_writable(frame_) < 0) return Fail("Out of memory for the video codec.");
  for (int c = 0; c < 3; ++c) {
    const int shift = c == 0 ? 0 : 1;
    av_image_copy_plane(frame_->data[c], frame_->linesize[c], planes.pPlane[c], planes.nPitch[c], width_ >> shift,
                        height_ >> shift);
  }
  return SendFrame(chunk, keyFrame);
}

bool VideoCompressor::SendFrame(std::vector<uint8_t>& chunk, bool& keyFrame) {
  frame_->pts = framesIn_++;
  frame_->pict_type = forceKeyFrame_ ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  forceKeyFrame_ = false;
  if (quantiserControl_) frame_->quality = FF_QP2LAMBDA * quantiserControl_->NextQuantiser();
  else if (context_->flags & AV_CODEC_FLAG_QSCALE) frame_->quality = context_->global_quality;
  if (avcodec_send_frame(context_, frame_) < 0) return Fail("The video codec failed to compress a frame.");
  if (!ReceivePacket(chunk, keyFrame)) return false;
  if (quantiserControl_) quantiserControl_->FrameCoded(int64_t(chunk.size()) * 8);
  if (firstPass_ && ownPasses_) statistics_ += std::to_string(chunk.size() * 8) + "\n";
  return true;
}

std::vector<uint8_t> VideoCompressor::StreamFormat() const {
  const CompressorEntry& e = *EntryOf(info_.fccHandler);
  const uint8_t* extra = context_ ? context_->extradata : nullptr;
  const uint32_t extraSize = extra ? uint32_t(context_->extradata_size) : 0;
  const uint32_t compression = !context_ ? 0 : context_->codec_tag ? context_->codec_tag : info_.fccHandler;
  const uint32_t imageBytes = !context_ ? RowBytes24(width_) * height_ : uint32_t(width_) * height_ * e.nBitCount / 8;
  std::vector<uint8_t> f;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    f.push_back(uint8_t(v));
    f.push_back(uint8_t(v >> 8));
  };
  u32(40 + extraSize);
  u32(uint32_t(width_));
  u32(uint32_t(height_));
  u16(1);
  u16(e.nBitCount);
  u32(compression);
  u32(imageBytes);
  u32(0);
  u32(0);
  u32(0);
  u32(0);
  if (extraSize) f.insert(f.end(), extra, extra + extraSize);
  return f;
}

bool VideoCompressor::Close() {
  bool ok = true;
  if (context_ && firstPass_) {
    // Drain the encoder so that the statistics are whole.
    if (avcodec_send_frame(context_, nullptr) >= 0)
      while (avcodec_receive_packet(context_, packet_) >= 0) {
        av_packet_unref(packet_);
        if (context_->stats_out) statistics_ += context_->stats_out;
      }
    std::ofstream out(statsPath_, std::ios::binary | std::ios::trunc);
    out << statistics_;
    if (!out) ok = Fail("The statistics of the first pass cannot be written.");
  }
  if (scaler_) sws_freeContext(scaler_);
  scaler_ = nullptr;
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  // The second pass's statistics belong to us, not to the codec context.
  if (context_) av_freep(&context_->stats_in);
  avcodec_free_context(&context_);
  statistics_.clear();
  firstPass_ = false;
  quantiserControl_.reset();
  ownPasses_ = false;
  open_ = false;
  return ok;
}

}  // namespace tovik
