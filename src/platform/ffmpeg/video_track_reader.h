#pragma once
// The pictures of a file by time: the frame shown at a given stream time is
// decoded into a 32-bit surface. Reading front to back costs one decode per
// frame; a jump seeks to the key frame before the wanted time and decodes
// forward to the exact frame.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/large_page_block.h"
#include "base/planar_picture.h"
#include "platform/ffmpeg/decode_ahead.h"
#include "platform/ffmpeg/media_input.h"
#include "platform/ffmpeg/media_types.h"
#include "platform/ffmpeg/picture_converter.h"

namespace tovik {

class StampTimeline;

class VideoTrackReader {
 public:
  VideoTrackReader();
  ~VideoTrackReader();
  VideoTrackReader(const VideoTrackReader&) = delete;
  VideoTrackReader& operator=(const VideoTrackReader&) = delete;

  bool Open(const std::string& path, std::string& error);
  void Close();
  // The file itself could be read (a failed Open then means: no usable video).
  bool FileReadable() const { return input_.FileReadable(); }

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // The stream's own frame rate; 0/0 when the file does not tell.
  MediaRate Rate() const { return rate_; }
  // Width of a pixel over its height, the container's or else the codec's;
  // 0/0 when neither states it.
  MediaRate SampleAspect() const { return sampleAspect_; }
  // The field order the stream states (base/field_order.h), 0 when it does not.
  int32_t StatedFieldOrder() const { return statedFieldOrder_; }
  // The field order the picture of the last successful read carries.
  int32_t ShownFieldOrder() const;
  // Clockwise turn that shows the pictures upright (0, 90, 180, 270);
  // RotationUnusual() when the file asks for a turn by another angle.
  int32_t Rotation() const { return rotation_; }
  bool RotationUnusual() const { return rotationUnusual_; }
  bool Seekable() const { return input_.Seekable(); }
  const MediaInput& Input() const { return input_; }
  // Absolute stream time (ticks) of the first picture: time 0 of this layer.
  int64_t OriginTicks() const { return originTicks_; }
  // Length of the video as the container states it, from time 0.
  int64_t DurationTicks() const { return durationTicks_; }
  // The video stream's own header states its length and count of pictures
  // (not an estimate, nor the whole file's), so pictures missing before it
  // mean a cut file.
  bool DurationStated() const { return durationStated_; }

  // Reads the file on the timeline's joined clock (stamps that restart); its
  // length is then the timeline's.
  void UseTimeline(std::shared_ptr<const StampTimeline> timeline);

  // Length of one frame, used to match times to pictures and to close the
  // last picture; the caller sets it when the stream has no rate of its own.
  void SetTimePerFrame(int64_t ticks);

  // Decodes the picture shown at time ticks (from time 0); it is converted
  // to 32 bits only when asked for, by Surface() or CopyPicture().
  StreamReadResult ReadFrameAt(int64_t ticks);
  // The picture of the last successful read (black before any).
  const VideoSurface& Surface();
  // Converts that picture straight into the caller's rows (a negative pitch
  // writes bottom-up), the fourth byte of each pixel 0.
  bool CopyPicture(uint8_t* firstRow, ptrdiff_t pitch);
  // That picture's own planes, when the decoder made studio-range BT.601
  // 4:2:0 of the stream's size (or interlaced 4:1:1, its chroma made 4:2:0
  // field by field); valid until the next read.
  bool ShownPlanes(PlanarPicture& picture) const;

  // Exact end of the last picture: from the tail's packets when each states
  // its presentation time, else by decoding the tail once; -1 when no
  // picture decodes at all.
  int64_t FindEndTicks();
  // The last FindEndTicks read the end from packets without decoding them.
  bool EndFromPackets() const { return endFromPackets_; }

 private:
  enum class Step { Ready, Failed, Unseekable, Stuck, NeedEarlierStart };

  // Stream time of the first picture, decoding it (the input is set back to the start).
  int64_t FirstPictureTicks();

  bool HaveAnswer(int64_t target, int64_t ticks) const;
  bool CanDecodeForwardTo(int64_t target);
  Step SeekAndDecode(int64_t target, int64_t ticks);
  // Positions the input at or before start ticks and resets the decoded frames.
  bool Restart(int64_t startTicks);
  // With ahead, the pictures after the target are decoded meanwhile.
  Step DecodeForward(int64_t target, int64_t ticks, bool ahead);
  // Decodes the next usable picture into pending_.
  DecodeStatus DecodeNext(bool ahead);
  void TakePendingAsCurrent();
  bool ConvertShown(uint8_t* firstRow, ptrdiff_t pitch);

  MediaInput input_;
  DecodeAhead decodeAhead_{[this](AVFrame* frame) { return input_.ReceiveFrame(frame); }};
  PictureConverter converter_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  MediaRate rate_;
  MediaRate sampleAspect_;
  int32_t statedFieldOrder_ = 0;
  int32_t rotation_ = 0;
  bool rotationUnusual_ = false;
  int64_t timePerFrame_ = kTicksPerSecond / 25;
  int64_t originTicks_ = 0;
  int64_t durationTicks_ = 0;
  bool durationStated_ = false;

  // Decoded pictures: current_ is the latest one at or before the last time
  // asked for, pending_ the one after it (already decoded, not yet shown).
  AVFrame* current_ = nullptr;
  AVFrame* pending_ = nullptr;
  int64_t currentTicks_ = 0;
  int64_t pendingTicks_ = 0;
  bool haveCurrent_ = false;
  bool havePending_ = false;
  // current_ is the very first picture of the stream: it stands for every
  // earlier time too.
  bool currentIsFirst_ = false;
  // The input reads from the first picture on (fresh, or restarted at time 0).
  bool fromStart_ = true;
  bool acceptedAny_ = false;
  // After a seek, pictures count only from a key frame on.
  bool waitingForKey_ = false;
  int64_t keyTicks_ = 0;
  int64_t lastDecodedTicks_ = 0;
  // Longest distance between key frames decoded one after the other.
  int64_t keyInterval_ = 0;
  int64_t previousKeyTicks_ = 0;
  bool havePreviousKey_ = false;
  bool atEnd_ = false;
  int64_t endTicks_ = -1;
  bool endFromPackets_ = false;

  // The picture the last successful read answered with (a reference, not a copy).
  AVFrame* shown_ = nullptr;
  mutable std::vector<uint8_t> shownChroma_;  // ShownPlanes' Cb and Cr made from 4:1:1
  // Mapped rather than cleared: conversions that take the planes never touch
  // it, and clearing its pages at the start cost hundreds of page faults.
  LargePageBlock surfaceBlock_;
  uint8_t* surfacePixels_ = nullptr;
  VideoSurface surface_;
  uint64_t currentSerial_ = 0;
  uint64_t shownSerial_ = 0;
  uint64_t surfaceSerial_ = 0;
};

}  // namespace tovik
