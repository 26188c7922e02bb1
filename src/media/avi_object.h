#pragma once
// TOrvoAVIObject: the source for .avi files, over our own RIFF AVI reader.
// Frames come through the stream's decompressor, PCM sound straight from the
// track, MPEG Layer-3 sound through the MP3 decoder; the sound of frame k is
// the track's samples floor(k*R/F + 1/2) up to floor((k+1)*R/F + 1/2).
#include <cstdint>

#include "media/video_object.h"

class TOrvoMP3Stream;

class TOrvoAVIObject : public TOrvoVideoObject {
 public:
  TOrvoAVIObject();
  ~TOrvoAVIObject() override;

  bool Open(const char* path) override;
  bool Prepare() override;
  bool Close() override;
  bool IsOpen() override;
  bool GetFrame(uint32_t index, _bufferPtr<char>& buffer, int32_t& stride) override;
  bool GetAudio(uint32_t index, _bufferPtr<char>& buffer, int32_t& bytes, int32_t& samples) override;
  const char* ReaderName() const override;

  int32_t nStartMs = 0;
  int32_t nEndMs = 0;
  int32_t nAudioStream = -1;
  int32_t nVideoStream = -1;
  int32_t nFrameMs = 0;
  int32_t nLastAudioFrame = -1;
  TOrvoMP3Stream* pMP3Stream = nullptr;
};
