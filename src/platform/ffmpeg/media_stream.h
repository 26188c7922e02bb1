#pragma once
// A media file as one video stream and, when there is a usable one, one sound
// stream on a common clock: time 0 is the first picture. The sources ask it
// for pictures by time, as 32-bit surfaces, and for sound as PCM by sample
// position.
#include <cstdint>
#include <string>

#include "platform/ffmpeg/audio_track_reader.h"
#include "platform/ffmpeg/media_types.h"
#include "platform/ffmpeg/video_track_reader.h"

namespace tovik {

class MediaStream {
 public:
  // False when the file cannot be opened or holds no decodable video;
  // LastError() says why. A sound track that cannot be used leaves the
  // stream without sound.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return open_; }
  const std::string& LastError() const { return error_; }
  // After a failed Open: the file was readable but held no usable video.
  bool FileReadable() const { return video_.FileReadable(); }
  // Why the sound track is not there (empty when it is).
  const std::string& AudioError() const { return audioError_; }

  bool Seekable() const { return video_.Seekable(); }
  int32_t Width() const { return video_.Width(); }
  int32_t Height() const { return video_.Height(); }
  // The stream's exact frame rate, 0/0 when it does not tell.
  MediaRate FrameRate() const { return video_.Rate(); }
  // Width of a pixel over its height (container's or codec's); 0/0 when unknown.
  MediaRate SampleAspect() const { return video_.SampleAspect(); }
  // Field order as the stream states it, else as the picture of the last
  // successful ReadFrame carries it (base/field_order.h; 0 before any read).
  int32_t FieldOrder() const {
    return video_.StatedFieldOrder() ? video_.StatedFieldOrder() : video_.ShownFieldOrder();
  }
  int32_t Rotation() const { return video_.Rotation(); }
  bool RotationUnusual() const { return video_.RotationUnusual(); }
  // Time of one frame in 100 ns units, 0 when the stream does not tell.
  int64_t TimePerFrame() const;
  // Length of the video as the file states it, 100 ns units.
  int64_t Duration() const { return video_.DurationTicks(); }
  // Duration is the video stream's own statement, not an estimate.
  bool DurationStated() const { return video_.DurationStated(); }

  void SetTimePerFrame(int64_t ticks) { video_.SetTimePerFrame(ticks); }
  StreamReadResult ReadFrame(int64_t ticks) { return video_.ReadFrameAt(ticks); }
  // The picture of the last successful ReadFrame, as a 32-bit surface or
  // converted straight into the caller's rows (negative pitch: bottom-up).
  const VideoSurface& Surface() { return video_.Surface(); }
  bool CopyPicture(uint8_t* firstRow, ptrdiff_t pitch) { return video_.CopyPicture(firstRow, pitch); }
  bool ShownPlanes(PlanarPicture& picture) const { return video_.ShownPlanes(picture); }
  int64_t FindVideoEnd() { return video_.FindEndTicks(); }
  // FindVideoEnd took the end from packet stamps, without decoding.
  bool VideoEndFromPackets() const { return video_.EndFromPackets(); }
  // What reading the pictures has cost: seeks and decoded pictures.
  int64_t VideoSeekCount() const { return video_.Input().SeekCount(); }
  int64_t VideoDecodedFrameCount() const { return video_.Input().DecodedFrameCount(); }

  bool HasAudio() const { return audio_.IsOpen(); }
  // The codecs' plain names ("MPEG-2 video", "MP2 (MPEG audio layer 2)"),
  // and the sound track as stored: its rate and all its channels.
  std::string VideoCodecName() const { return CodecName(video_.Input()); }
  std::string AudioCodecName() const { return HasAudio() ? CodecName(audio_.Input()) : std::string(); }
  int32_t StoredAudioChannels() const;
  const PcmFormat& AudioFormat() const { return audio_.Format(); }
  int64_t StatedAudioLength() const { return audio_.StatedLength(); }
  StreamReadResult ReadAudio(int64_t position, int32_t count, uint8_t* target, int32_t& got) {
    return audio_.Read(position, count, target, got);
  }
  int64_t FindAudioEnd() { return audio_.FindEndPosition(); }
  // The restarts of the stamps this stream reads over (0 when none).
  size_t StampRestarts() const;

 private:
  static std::string CodecName(const MediaInput& input);

  VideoTrackReader video_;
  AudioTrackReader audio_;
  bool open_ = false;
  std::string error_;
  std::string audioError_;
};

}  // namespace tovik
