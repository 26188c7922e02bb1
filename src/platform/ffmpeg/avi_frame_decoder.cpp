#include "platform/ffmpeg/avi_frame_decoder.h"

#include "platform/ffmpeg/decode_ahead.h"
#include "platform/ffmpeg/ffmpeg_library.h"
#include "platform/ffmpeg/media_input.h"
#include "platform/ffmpeg/picture_converter.h"
#include "platform/ffmpeg/picture_description.h"
#include "base/field_order.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <cstdlib>

namespace tovik {

namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kFourCCDib = 0x20424944;  // "DIB "
// Picture size limit shared with the frame layout.
constexpr int32_t kMaxDimension = 8192;
// Undecodable chunks in a row before a picture is given up.
constexpr int kMaxBadPackets = 64;

// Plain bitmaps we convert ourselves: 8-bit with a palette, 16-bit 5-5-5,
// 24- and 32-bit.
bool IsUncompressed(const AviVideoFormat& format) {
  const bool rgbCode = format.biCompression == kBiRgb || format.biCompression == kFourCCDib ||
                       (format.biCompression == kBiBitfields && format.biBitCount == 32);
  return rgbCode && (format.biBitCount == 8 || format.biBitCount == 16 || format.biBitCount == 24 ||
                     format.biBitCount == 32);
}

// Blue, green, red of one bitmap pixel.
inline void PlainPixel(const uint8_t* in, int bitCount, const uint8_t* palette, uint8_t* o) {
  switch (bitCount) {
    case 8: {
      const uint8_t* entry = palette + 4 * in[0];
      o[0] = entry[0];
      o[1] = entry[1];
      o[2] = entry[2];
      break;
    }
    case 16: {
      const unsigned v = in[0] | (in[1] << 8);
      // Five bits a colour, widened so that 31 becomes 255.
      const unsigned b = v & 31, g = (v >> 5) & 31, r = (v >> 10) & 31;
      o[0] = static_cast<uint8_t>(b << 3 | b >> 2);
      o[1] = static_cast<uint8_t>(g << 3 | g >> 2);
      o[2] = static_cast<uint8_t>(r << 3 | r >> 2);
      break;
    }
    default:
      o[0] = in[0];
      o[1] = in[1];
      o[2] = in[2];
  }
}

AVCodecID CodecForTag(uint32_t tag) {
  if (tag == 0) return AV_CODEC_ID_NONE;
  const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
  return av_codec_get_id(tables, tag);
}

// The JPEG variants of the YUV formats only say "full range"; swscale wants
// the plain format and the range set apart.
AVPixelFormat PlainFormat(AVPixelFormat format, bool& fullRange) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: fullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: fullRange = true; return AV_PIX_FMT_YUV411P;
    default: return format;
  }
}

void UseSourceRange(SwsContext* scaler, bool fullRange) {
  int* inverseTable = nullptr;
  int* table = nullptr;
  int sourceRange = 0, targetRange = 0, brightness = 0, contrast = 0, saturation = 0;
  if (sws_getColorspaceDetails(scaler, &inverseTable, &sourceRange, &table, &targetRange, &brightness, &contrast,
                               &saturation) < 0 ||
      sourceRange == static_cast<int>(fullRange))
    return;
  sws_setColorspaceDetails(scaler, inverseTable, fullRange, table, targetRange, brightness, contrast, saturation);
}

}  // namespace

struct AviFrameDecoder::Codec {
  ~Codec() {
    ahead.reset();  // its thread may be inside the codec
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
  }
  AVCodecContext* context = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  std::unique_ptr<DecodeAhead> ahead;
  PictureConverter converter;
  bool intraOnly = false;
  bool drained = false;      // the end of the stream was signalled
  int64_t restartedAt = -1;  // key frame of the last restart, until its picture is seen
  // Next chunk to hand to the codec; the decoding thread moves it on.
  std::atomic<uint32_t> nextPacket = 0;
  // Frame of the picture the codec gave last (used by the decoding side only).
  int64_t lastSlot = -1;
  int64_t lastOutput = -1;  // frame index of the picture in frame, -1 none
};

AviFrameDecoder::AviFrameDecoder() = default;

AviFrameDecoder::~AviFrameDecoder() {
  codec_.reset();  // first: its decoding thread uses the members below
}

bool AviFrameDecoder::Open(const AviVideoFormat& format, std::vector<AviFrameInfo> frames, bool keyFramesKnown,
                           ChunkReader reader) {
  codec_.reset();
  codecName_.clear();
  format_ = format;
  frames_ = std::move(frames);
  keyStates_ = std::vector<std::atomic<KeyState>>(frames_.size());
  for (size_t i = 0; i < frames_.size(); ++i)
    keyStates_[i] = !keyFramesKnown && i != 0        ? KeyState::Unknown
                    : frames_[i].bKeyFrame || i == 0 ? KeyState::Key
                                                     : KeyState::NotKey;
  reader_ = std::move(reader);
  width_ = format.biWidth;
  height_ = format.biHeight == INT32_MIN ? 0 : std::abs(format.biHeight);
  if (width_ <= 0 || height_ <= 0 || width_ > kMaxDimension || height_ > kMaxDimension) return false;
  if (IsUncompressed(format)) {
    codecName_ = "uncompressed RGB";
    return true;
  }

  AVCodecID id = CodecForTag(format.biCompression);
  if (id == AV_CODEC_ID_NONE) id = CodecForTag(format.fccHandler);
  const AVCodec* decoder = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
  if (!decoder) return false;
  auto codec = std::make_unique<Codec>();
  codec->context = avcodec_alloc_context3(decoder);
  codec->packet = av_packet_alloc();
  codec->frame = av_frame_alloc();
  if (!codec->context || !codec->packet || !codec->frame) return false;
  AVCodecContext* c = codec->context;
  c->width = width_;
  c->height = height_;
  c->codec_tag = format.biCompression;
  c->bits_per_coded_sample = format.biBitCount;
  c->thread_count = 0;
  if (!format.extra.empty()) {
    c->extradata = static_cast<uint8_t*>(av_mallocz(format.extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!c->extradata) return false;
    std::memcpy(c->extradata, format.extra.data(), format.extra.size());
    c->extradata_size = static_cast<int>(format.extra.size());
  }
  RouteFfmpegLogging();
  if (avcodec_open2(c, decoder, nullptr) < 0) return false;
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
  codecName_ = descriptor && descriptor->long_name ? descriptor->long_name : decoder->name;
  codec->intraOnly = descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
  Codec* raw = codec.get();
  codec->ahead = std::make_unique<DecodeAhead>([this, raw](AVFrame* picture) { return DecodeNextPicture(*raw, picture); });
  codec_ = std::move(codec);
  return true;
}

bool AviFrameDecoder::Decode(uint32_t index, uint8_t* out) {
  if (index >= frames_.size()) return false;
  // A dropped frame shows the last picture stored before it.
  while (index > 0 && frames_[index].nSize == 0) --index;
  if (frames_[index].nSize == 0) return false;
  if (!codec_) return out ? DecodeRaw(index, out) : true;
  return DecodeCompressed(index, out);
}

bool AviFrameDecoder::DecodePlanes(uint32_t index, PlanarPicture& picture) {
  return codec_ && Decode(index, nullptr) && StudioPlanes(codec_->frame, width_, height_, chroma420_, picture);
}

int32_t AviFrameDecoder::FieldOrder() const {
  if (!codec_) return kFieldOrderProgressive;
  return codec_->lastOutput >= 0 ? PictureFieldOrder(codec_->frame) : kFieldOrderAuto;
}

double AviFrameDecoder::SampleAspect() const {
  if (!codec_ || codec_->lastOutput < 0) return 0.0;
  const AVRational aspect = codec_->frame->sample_aspect_ratio;
  return aspect.num > 0 && aspect.den > 0 ? av_q2d(aspect) : 0.0;
}

bool AviFrameDecoder::DecodeRaw(uint32_t index, uint8_t* out) {
  if (!reader_(index, chunk_)) return false;
  ++packetsDecoded_;
  const int bitCount = format_.biBitCount;
  const int bytesPerPixel = bitCount / 8;
  // Bitmap rows are padded to a multiple of four bytes.
  const size_t rowBytes = (static_cast<size_t>(width_) * bytesPerPixel + 3) & ~size_t{3};
  if (chunk_.size() < rowBytes * height_) return false;
  // An 8-bit bitmap's palette follows its header; missing entries stay black.
  uint8_t palette[256 * 4] = {};
  if (bitCount == 8) std::memcpy(palette, format_.extra.data(), std::min<size_t>(format_.extra.size(), sizeof palette));
  const bool topDown = format_.biHeight < 0;
  for (int32_t row = 0; row < height_; ++row) {
    const uint8_t* in = chunk_.data() + rowBytes * (topDown ? height_ - 1 - row : row);
    uint8_t* o = out + static_cast<size_t>(row) * width_ * 4;
    for (int32_t x = 0; x < width_; ++x, in += bytesPerPixel, o += 4) {
      PlainPixel(in, bitCount, palette, o);
      o[3] = 0;
    }
  }
  return true;
}

uint32_t AviFrameDecoder::KeyFrameAtOrBefore(uint32_t index) const {
  if (codec_->intraOnly) return index;
  while (index > 0 && keyStates_[index] != KeyState::Key) --index;
  return index;
}

void AviFrameDecoder::Restart(uint32_t from) {
  codec_->ahead->Stop();
  avcodec_flush_buffers(codec_->context);
  codec_->drained = false;
  codec_->nextPacket = from;
  codec_->lastSlot = static_cast<int64_t>(from) - 1;
  codec_->lastOutput = -1;
  codec_->restartedAt = from;
}

bool AviFrameDecoder::DecodeCompressed(uint32_t index, uint8_t* out) {
  Codec& c = *codec_;
  if (c.lastOutput == index) return !out || ConvertPicture(out);
  const uint32_t key = KeyFrameAtOrBefore(index);
  // Continue when the decoder is already on its way to index from at least
  // the key frame before it (a drained decoder still holds its last
  // pictures); otherwise start over at that key frame.
  const uint32_t nextPacket = c.nextPacket;
  bool readingOn = c.lastOutput < static_cast<int64_t>(index) && nextPacket >= key &&
                   (c.lastOutput >= static_cast<int64_t>(key) - 1 || nextPacket > key);
  if (!readingOn) Restart(key);
  for (;;) {
    if (c.ahead->Receive(c.frame, readingOn) != DecodeStatus::Frame) return false;
    const int64_t shown = c.frame->best_effort_timestamp;
    const int64_t chunk = c.frame->pts != AV_NOPTS_VALUE ? c.frame->pts : shown;
    c.lastOutput = shown;
    const bool isKey = c.frame->key_frame != 0;
    if (chunk >= 0 && chunk < static_cast<int64_t>(frames_.size()))
      keyStates_[chunk] = isKey ? KeyState::Key : KeyState::NotKey;
    if (c.restartedAt > 0 && shown >= c.restartedAt) {
      const auto from = static_cast<uint32_t>(c.restartedAt);
      c.restartedAt = -1;
      // The chunk a jump started on must give a picture that stands alone;
      // if the decoder says otherwise (or skipped it), start further back.
      if (chunk != from || !isKey) {
        keyStates_[from] = KeyState::NotKey;
        Restart(KeyFrameAtOrBefore(index));
        readingOn = false;
        continue;
      }
      // B-frames coded after that key picture but shown before it need the
      // pictures before it too.
      if (shown > static_cast<int64_t>(index)) {
        Restart(KeyFrameAtOrBefore(from - 1));
        readingOn = false;
        continue;
      }
    }
    if (shown >= static_cast<int64_t>(index)) return !out || ConvertPicture(out);
  }
}

int64_t AviFrameDecoder::DisplaySlot(Codec& c, const AVFrame* picture) const {
  // Each chunk stands for one frame of the film. Without B-frames a picture
  // is the frame of the chunk it came in. With them the chunks stand in
  // decoding order and the codec holds each reference picture back until
  // the next one arrives: a picture is the frame of the chunk fed when it
  // came out, less the codec's delay. Draining at the end feeds, as it
  // were, the chunk after the last.
  const int delay = c.context->has_b_frames;
  int64_t slot = picture->pts;
  if (delay > 0 && picture->pkt_dts != AV_NOPTS_VALUE)
    slot = picture->pkt_dts - delay;
  else if (delay > 0)
    slot = std::max<int64_t>(c.lastSlot + 1, static_cast<int64_t>(frames_.size()) - delay);
  else if (slot == AV_NOPTS_VALUE)
    slot = c.lastSlot + 1;
  c.lastSlot = slot;
  return slot;
}

DecodeStatus AviFrameDecoder::DecodeNextPicture(Codec& c, AVFrame* picture) {
  int badPackets = 0;
  for (;;) {
    const int received = avcodec_receive_frame(c.context, picture);
    if (received == 0) {
      picture->best_effort_timestamp = DisplaySlot(c, picture);
      return DecodeStatus::Frame;
    }
    if (received != AVERROR(EAGAIN)) return received == AVERROR_EOF ? DecodeStatus::EndOfStream : DecodeStatus::Error;
    if (c.nextPacket >= frames_.size()) {
      if (c.drained) return DecodeStatus::EndOfStream;
      avcodec_send_packet(c.context, nullptr);
      c.drained = true;
      continue;
    }
    const uint32_t number = c.nextPacket++;
    if (frames_[number].nSize == 0) continue;
    if (!reader_(number, chunk_)) return DecodeStatus::Error;
    av_packet_unref(c.packet);
    if (av_new_packet(c.packet, static_cast<int>(chunk_.size())) < 0) return DecodeStatus::Error;
    std::memcpy(c.packet->data, chunk_.data(), chunk_.size());
    c.packet->pts = c.packet->dts = number;
    if (keyStates_[number] == KeyState::Key) c.packet->flags |= AV_PKT_FLAG_KEY;
    ++packetsDecoded_;
    if (avcodec_send_packet(c.context, c.packet) < 0 && ++badPackets > kMaxBadPackets) return DecodeStatus::Error;
  }
}

bool AviFrameDecoder::ConvertPicture(uint8_t* out) {
  Codec& c = *codec_;
  AVFrame* f = c.frame;
  if (f->width <= 0 || f->height <= 0) return false;
  bool fullRange = f->color_range == AVCOL_RANGE_JPEG;
  const AVPixelFormat format = PlainFormat(static_cast<AVPixelFormat>(f->format), fullRange);
  // Bottom row first: write from the last row upwards.
  const ptrdiff_t stride = static_cast<ptrdiff_t>(width_) * 4;
  return c.converter.Convert(f, format, width_, height_, out + (height_ - 1) * stride, -stride,
                             [fullRange](SwsContext* scaler) { UseSourceRange(scaler, fullRange); });
}

}  // namespace tovik
