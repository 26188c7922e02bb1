#pragma once
// TOrvoMultiVideoObject: the source for MPEG, VOB, WMV, ASF, MP4, MKV and any
// other file FFmpeg can demux, and for AVI files the AVI source cannot use.
// Pictures are decoded at each frame's time into a 32-bit surface and taken
// out through the image object; the sound of frame k is the track's samples
// from floor(k*R/F + 1/2) up to floor((k+1)*R/F + 1/2), delivered as 16-bit
// stereo (a 22 050 Hz track doubled to 44 100 Hz).
#include <cstdint>
#include <memory>

#include "media/buffer_ptr.h"
#include "media/frame_rate.h"
#include "media/video_object.h"
#include "platform/ffmpeg/media_stream.h"

class TOrvoMultiVideoObject : public TOrvoVideoObject {
 public:
  TOrvoMultiVideoObject();
  ~TOrvoMultiVideoObject() override;

  bool Open(const char* path) override;
  bool Prepare() override;
  bool Close() override;
  bool IsOpen() override;
  bool GetFrame(uint32_t index, _bufferPtr<char>& buffer, int32_t& stride) override;
  bool GetAudio(uint32_t index, _bufferPtr<char>& buffer, int32_t& bytes, int32_t& samples) override;
  bool GetPlanes(uint32_t index, tovik::PlanarPicture& picture) override;
  const char* ReaderName() const override;

  // The decoded file: pictures by time, sound by sample position.
  std::unique_ptr<tovik::MediaStream> pStream;
  uint8_t bAudio = 0;
  // Turns every frame upside down (AVI files reopened here, "Invert Video").
  uint8_t bFlip = 0;
  int32_t nLastFrame = 0;
  // Sample frames of the track that can be read; the sound ends there.
  int64_t nAudioSamples = 0;
  // Most sample frames of the track one frame's block can hold: ceil(R / F).
  int32_t nSamplesPerFrame = 0;
  // Bytes of one sample frame of the track as the stream delivers it.
  int32_t nBlockAlign = 0;
  // Rate of the delivered sound: 44100 for a 22050 Hz track, else the track's.
  int32_t nDeliveredRate = 0;
  // Track sample rate.
  int32_t nTrackRate = 0;
  // Bytes of the largest delivered block.
  int32_t nOutBlockBytes = 0;
  double dFramesPerSecond = 0.0;
  double dTicksPerSample = 0.0;
  // Stream time of one frame and length of the video, 100 ns units.
  int64_t nTimePerFrame = 0;
  int64_t nDuration = 0;
  // The source's exact frame rate F.
  tovik::Rational ExactRate;
  // One block of track sound before its conversion to 16-bit stereo.
  _bufferPtr<unsigned char> ReadBuffer;

 private:
  // Stream time of frame index at the exact rate.
  int64_t FrameTime(int64_t index) const;
  tovik::StreamReadResult ReadFrame(int64_t index);
  // Reads the picture of frame index (a frame that keeps failing to decode
  // leaves the last picture shown); false when there is none.
  bool ReadShown(uint32_t index);
  // Frames that start before the stream time end.
  int64_t FramesBefore(int64_t end) const;
  void ConvertBlock(const unsigned char* in, int32_t count, int16_t* out) const;
};
