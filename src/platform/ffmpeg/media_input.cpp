#include "platform/ffmpeg/media_input.h"

#include <algorithm>

#include "platform/ffmpeg/ffmpeg_library.h"
#include "platform/ffmpeg/stamp_timeline.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace tovik {
namespace {

// Packets a decoder may take without delivering a frame before the read is
// given up as stuck (frame threading and long B-frame runs stay far below it).
constexpr int kPacketsWithoutFrameLimit = 4096;
// Undecodable packets in a row before the stream counts as broken.
constexpr int kConsecutiveErrorLimit = 64;

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

MediaInput::~MediaInput() { Close(); }

void MediaInput::Close() {
  avcodec_free_context(&decoder_);
  avformat_close_input(&format_);
  av_packet_free(&packet_);
  stream_ = nullptr;
  codec_ = nullptr;
  draining_ = false;
  timeline_.reset();
  segment_ = 0;
}

bool MediaInput::Open(const std::string& path, AVMediaType type, std::string& error) {
  Close();
  fileReadable_ = false;
  RouteFfmpegLogging();
  int code = avformat_open_input(&format_, path.c_str(), nullptr, nullptr);
  if (code < 0) {
    error = "cannot open the file: " + ErrorText(code);
    return false;
  }
  code = avformat_find_stream_info(format_, nullptr);
  if (code < 0) {
    error = "cannot read the stream information: " + ErrorText(code);
    Close();
    return false;
  }
  fileReadable_ = true;
  const AVCodec* codec = nullptr;
  const int index = av_find_best_stream(format_, type, -1, -1, &codec, 0);
  if (index < 0 || !codec) {
    error = index == AVERROR_DECODER_NOT_FOUND ? "no decoder for the stream" : "no such stream";
    Close();
    return false;
  }
  stream_ = format_->streams[index];
  for (unsigned i = 0; i < format_->nb_streams; ++i)
    format_->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

  codec_ = codec;
  packet_ = av_packet_alloc();
  if (!packet_) {
    error = "out of memory";
    Close();
    return false;
  }
  if (!OpenDecoder(error)) {
    Close();
    return false;
  }
  return true;
}

bool MediaInput::OpenDecoder(std::string& error) {
  avcodec_free_context(&decoder_);
  decoder_ = avcodec_alloc_context3(codec_);
  if (!decoder_ || avcodec_parameters_to_context(decoder_, stream_->codecpar) < 0) {
    error = "out of memory";
    avcodec_free_context(&decoder_);
    return false;
  }
  decoder_->pkt_timebase = stream_->time_base;
  decoder_->thread_count = 0;  // as many as the machine has
  const int code = avcodec_open2(decoder_, codec_, nullptr);
  if (code < 0) {
    error = "cannot open the decoder: " + ErrorText(code);
    avcodec_free_context(&decoder_);
    return false;
  }
  return true;
}

bool MediaInput::ResetDecoder() {
  draining_ = false;
  if (stream_->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
    avcodec_flush_buffers(decoder_);
    return true;
  }
  std::string ignored;
  return OpenDecoder(ignored);
}

bool MediaInput::Seekable() const {
  return format_ && format_->pb && (format_->pb->seekable & AVIO_SEEKABLE_NORMAL);
}

DecodeStatus MediaInput::FeedDecoder() {
  if (draining_) return DecodeStatus::EndOfStream;
  int errorsInRow = 0;
  for (;;) {
    const int code = ReadPacket();
    if (code < 0) {
      // End of the file (or of what could be read of it): let the decoder
      // hand out the frames it still holds.
      draining_ = true;
      avcodec_send_packet(decoder_, nullptr);
      return DecodeStatus::Frame;
    }
    if (packet_->stream_index != stream_->index) {
      av_packet_unref(packet_);
      continue;
    }
    const int sent = avcodec_send_packet(decoder_, packet_);
    av_packet_unref(packet_);
    if (sent >= 0 || sent == AVERROR(EAGAIN)) return DecodeStatus::Frame;
    // A damaged packet: skip it, the following ones may decode.
    if (++errorsInRow >= kConsecutiveErrorLimit) return DecodeStatus::Error;
  }
}

DecodeStatus MediaInput::ReceiveFrame(AVFrame* frame) {
  if (!decoder_) return DecodeStatus::Error;
  int packetsFed = 0;
  for (;;) {
    const int code = avcodec_receive_frame(decoder_, frame);
    if (code >= 0) {
      ++decodedFrameCount_;
      return DecodeStatus::Frame;
    }
    if (code == AVERROR_EOF || draining_) return DecodeStatus::EndOfStream;
    // EAGAIN, or a frame the decoder could not finish: the next packets may be fine.
    if (++packetsFed > kPacketsWithoutFrameLimit) return DecodeStatus::Stuck;
    const DecodeStatus fed = FeedDecoder();
    if (fed != DecodeStatus::Frame) return fed;
  }
}

void MediaInput::UseTimeline(std::shared_ptr<const StampTimeline> timeline) {
  timeline_ = std::move(timeline);
  segment_ = 0;
}

int MediaInput::ReadPacket() {
  const int code = av_read_frame(format_, packet_);
  if (code < 0 || !timeline_) return code;
  size_t segment = segment_;
  if (packet_->pos >= 0) {
    segment = timeline_->SegmentAt(packet_->pos);
    segment_ = std::max(segment_, segment);
  }
  const AVRational timeBase = format_->streams[packet_->stream_index]->time_base;
  const int64_t offset = timeline_->OffsetOf(segment, timeBase);
  if (packet_->pts != AV_NOPTS_VALUE) packet_->pts += offset;
  if (packet_->dts != AV_NOPTS_VALUE) packet_->dts += offset;
  return code;
}

bool MediaInput::SeekToByte(int64_t pos) {
  ++seekCount_;
  if (av_seek_frame(format_, -1, pos, AVSEEK_FLAG_BYTE) < 0) return false;
  segment_ = timeline_ ? timeline_->SegmentAt(pos) : 0;
  return ResetDecoder();
}

bool MediaInput::KeyTimestampAtOrBefore(int64_t timestamp, int64_t& keyTimestamp) const {
  if (timeline_) return timeline_->KeyStampAtOrBefore(timestamp, keyTimestamp);
  const AVIndexEntry* key = avformat_index_get_entry_from_timestamp(stream_, timestamp, AVSEEK_FLAG_BACKWARD);
  if (!key) return false;
  keyTimestamp = key->timestamp;
  return true;
}

bool MediaInput::Seek(int64_t timestamp) {
  // The demuxer's own search assumes stamps that only grow.
  if (timeline_) return SeekToByte(timeline_->PositionBefore(stream_->index, timestamp));
  ++seekCount_;
  const int code = av_seek_frame(format_, stream_->index, timestamp, AVSEEK_FLAG_BACKWARD);
  if (code < 0) return false;
  return ResetDecoder();
}

int64_t MediaInput::ScanLatestTimestamp(bool& complete) {
  // In MPEG-1/2 video a picture decoded before an I picture is shown before
  // it, so a picture without a stamp followed by a stamped key picture
  // cannot be the last one shown (program streams leave some unstamped).
  const AVCodecID codec = stream_->codecpar->codec_id;
  const bool keyOrdersDisplay = codec == AV_CODEC_ID_MPEG1VIDEO || codec == AV_CODEC_ID_MPEG2VIDEO;
  int64_t latest = AV_NOPTS_VALUE;
  bool unstampedOpen = false;
  bool flagged = false;
  int code = 0;
  while ((code = ReadPacket()) >= 0) {
    if (packet_->stream_index == stream_->index) {
      if (packet_->flags & (AV_PKT_FLAG_DISCARD | AV_PKT_FLAG_CORRUPT)) flagged = true;
      if (packet_->pts == AV_NOPTS_VALUE)
        unstampedOpen = true;
      else if (!keyOrdersDisplay || (packet_->flags & AV_PKT_FLAG_KEY))
        unstampedOpen = unstampedOpen && !keyOrdersDisplay;
      const int64_t stamp = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
      if (stamp != AV_NOPTS_VALUE && (latest == AV_NOPTS_VALUE || stamp > latest)) latest = stamp;
    }
    av_packet_unref(packet_);
  }
  complete = !unstampedOpen && !flagged && code == AVERROR_EOF && latest != AV_NOPTS_VALUE;
  return latest;
}

bool MediaInput::SeekToStart() {
  if (timeline_) return SeekToByte(0);
  const int64_t start = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;
  // Aiming well before the start reaches priming packets stamped before it;
  // demuxers that refuse a time before their index get the start itself.
  const int64_t margin = av_rescale_q(10, AVRational{1, 1}, stream_->time_base);
  if (Seek(start - margin) || Seek(start)) return true;
  return SeekToByte(0);
}

}  // namespace tovik
