#pragma once
// The sound of a file as PCM by sample position: position 0 is time 0 of the
// video. The track keeps its rate; float and planar sound becomes 16-bit,
// more than two channels are mixed down to stereo. Reading on from where the
// last read ended continues the decoder; any other position seeks.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ffmpeg/media_input.h"
#include "platform/ffmpeg/media_types.h"

struct SwrContext;

namespace tovik {

class StampTimeline;

class AudioTrackReader {
 public:
  AudioTrackReader();
  ~AudioTrackReader();
  AudioTrackReader(const AudioTrackReader&) = delete;
  AudioTrackReader& operator=(const AudioTrackReader&) = delete;

  // originTicks: the absolute stream time that position 0 stands for.
  bool Open(const std::string& path, int64_t originTicks, std::string& error);
  void Close();
  bool IsOpen() const { return input_.IsOpen(); }
  const MediaInput& Input() const { return input_; }

  const PcmFormat& Format() const { return format_; }
  // Reads the file on the timeline's joined clock (stamps that restart); its
  // length is then the timeline's.
  void UseTimeline(std::shared_ptr<const StampTimeline> timeline);

  // Sample frames the container states, from position 0 (an estimate).
  int64_t StatedLength() const { return statedLength_; }

  // Copies up to count sample frames starting at position into target (in
  // Format()'s layout); got receives how many there were. Fewer than count
  // means the sound ends there; none at all is Failed.
  StreamReadResult Read(int64_t position, int32_t count, uint8_t* target, int32_t& got);

  // Exact number of sample frames, found by decoding the tail of the file
  // once; -1 when nothing decodes.
  int64_t FindEndPosition();

 private:
  int64_t BufferEnd() const;
  StreamReadResult SeekTo(int64_t position);
  bool Restart(int64_t startTicks);
  // Decodes one frame and appends its samples at their place.
  DecodeStatus DecodeMore();
  bool Convert(const AVFrame* frame, int32_t& converted);
  void Append(const uint8_t* samples, int32_t count, int64_t framePosition, bool hasPosition);
  void AppendSilence(int64_t count);
  void DropBefore(int64_t position);
  // Sample position of a decoded frame from its timestamp.
  int64_t PositionOf(int64_t timestamp, int32_t frameSamples) const;

  MediaInput input_;
  SwrContext* converter_ = nullptr;
  AVFrame* frame_ = nullptr;
  PcmFormat format_;
  int outFormat_ = -1;
  // What the converter was built for.
  int converterRate_ = 0;
  int converterFormat_ = -1;
  int converterChannels_ = 0;
  uint64_t converterMask_ = 0;
  std::vector<uint8_t> converted_;

  int64_t originTicks_ = 0;
  int64_t statedLength_ = 0;
  // Codec frames have this many samples (0: varying).
  int32_t frameSize_ = 0;
  int64_t firstPacketPosition_ = 0;

  // Decoded sound: samples from bufferedStart_ on, contiguous.
  std::vector<uint8_t> buffered_;
  int64_t bufferedStart_ = 0;
  bool positionKnown_ = false;
  bool fromStart_ = true;
  bool atEnd_ = false;
  int64_t endPosition_ = -1;
};

}  // namespace tovik
