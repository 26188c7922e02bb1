#pragma once
// One demuxer with a decoder on one of its streams: packets of the other
// streams are skipped. The video and the sound of a file each get their own
// input, so that reading one never disturbs the position of the other.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace tovik {

class StampTimeline;

enum class DecodeStatus { Frame, EndOfStream, Error, Stuck };

class MediaInput {
 public:
  MediaInput() = default;
  ~MediaInput();
  MediaInput(const MediaInput&) = delete;
  MediaInput& operator=(const MediaInput&) = delete;

  // Opens path and a decoder for its main stream of type; on failure error
  // says why and the input stays closed.
  bool Open(const std::string& path, AVMediaType type, std::string& error);
  void Close();
  bool IsOpen() const { return decoder_ != nullptr; }
  // The last Open got as far as reading the file's streams (a failure after
  // that means the wanted stream is missing or cannot be decoded).
  bool FileReadable() const { return fileReadable_; }

  AVFormatContext* Format() const { return format_; }
  AVStream* Stream() const { return stream_; }
  AVCodecContext* Decoder() const { return decoder_; }
  // The file can be positioned (regular file with a seekable demuxer).
  bool Seekable() const;

  // The next decoded frame of the stream into frame.
  DecodeStatus ReceiveFrame(AVFrame* frame);
  // Positions the demuxer at or before timestamp (stream time base) and
  // empties the decoder; false when the demuxer refuses. Sound decoders are
  // opened afresh instead: some carry noise generators from frame to frame
  // (AAC noise substitution, AC-3 dither), and only a fresh one decodes a
  // stretch exactly as a first pass from the same packet does.
  bool Seek(int64_t timestamp);
  // Positions the demuxer at the stream's first packet, priming packets
  // (those a decoder needs but does not show) included.
  bool SeekToStart();

  // Reads the rest of the stream's packets without decoding them and returns
  // the latest timestamp among them (AV_NOPTS_VALUE when none has one). The
  // input then stands at its end: seek before decoding again. complete says
  // the scan reached a clean end, no packet had a drop flag and every one
  // had its own presentation time (or, in MPEG-1/2 video, was followed by a
  // stamped key picture), so the latest time is the last picture shown.
  int64_t ScanLatestTimestamp(bool& complete);

  // From now on every packet's stamps are on the timeline's joined clock,
  // and seeks go by its byte positions (a file whose stamps restart).
  void UseTimeline(std::shared_ptr<const StampTimeline> timeline);
  const StampTimeline* Timeline() const { return timeline_.get(); }
  // The latest key picture at or before timestamp (stream time base), from
  // the timeline or the demuxer's index; false when neither knows one.
  bool KeyTimestampAtOrBefore(int64_t timestamp, int64_t& keyTimestamp) const;

  // What reading has cost so far: seeks made and frames the decoder delivered.
  int64_t SeekCount() const { return seekCount_; }
  int64_t DecodedFrameCount() const { return decodedFrameCount_; }

 private:
  bool OpenDecoder(std::string& error);
  // The next packet of the file, its stamps on the joined clock.
  int ReadPacket();
  bool SeekToByte(int64_t pos);
  bool ResetDecoder();
  // Feeds the decoder one packet of our stream (or the drain request at the end).
  DecodeStatus FeedDecoder();

  AVFormatContext* format_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  AVStream* stream_ = nullptr;
  AVPacket* packet_ = nullptr;
  const AVCodec* codec_ = nullptr;
  bool draining_ = false;
  bool fileReadable_ = false;
  std::shared_ptr<const StampTimeline> timeline_;
  // The timeline's segment reading stands in (packets without a position
  // belong to it).
  size_t segment_ = 0;
  int64_t seekCount_ = 0;
  // Counted on the thread that decodes, read on the caller's.
  std::atomic<int64_t> decodedFrameCount_ = 0;
};

}  // namespace tovik
