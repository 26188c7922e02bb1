#pragma once
// TOrvoAVIObject: the source for .avi files, over our own RIFF AVI reader.
// Frames come through the stream's decompressor, PCM sound straight from the
// track, MPEG Layer-3 sound through the MP3 decoder. The sound of frame k is
// the track's samples floor(k*R/F + 1/2) up to floor((k+1)*R/F + 1/2), R the
// track's rate and F the exact frame rate dwRate/dwScale, whatever order the
// frames are asked for in.
#include <cstdint>
#include <memory>

#include "media/video_object.h"
#include "platform/avifile/avi_formats.h"

namespace tovik {
class AviFile;
class AviFrameDecoder;
class Mp3Decoder;
}  // namespace tovik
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
  // Interlaced pictures only: the 32-bit path's chroma conversions take
  // every 4:2:0 chroma row for two frame rows, one of each field, and so mix
  // the fields' colour, and its colour round trip clips saturated colours.
  // Progressive ones keep the path they have always taken.
  bool GetPlanes(uint32_t index, tovik::PlanarPicture& picture) override;
  // PCM is delivered in the track's own format (8-bit stays 8-bit, mono stays
  // mono); Layer-3 as 16-bit. The last block of a track may be short.
  bool GetAudio(uint32_t index, _bufferPtr<char>& buffer, int32_t& bytes, int32_t& samples) override;
  const char* ReaderName() const override;

  // Chunks handed to the video codec, and seeks in the Layer-3 track, so far.
  int64_t VideoPacketsDecoded() const;
  int64_t AudioSeeks() const;

  int32_t nStartMs = 0;
  int32_t nEndMs = 0;
  int32_t nAudioStream = -1;
  int32_t nVideoStream = -1;
  int32_t nFrameMs = 0;
  int32_t nLastAudioFrame = -1;
  TOrvoMP3Stream* pMP3Stream = nullptr;

 private:
  bool OpenVideo(int32_t stream);
  bool OpenAudio(int32_t stream);
  // Track sample where frame index's sound starts (may be negative when the
  // track starts late).
  int64_t AudioSampleOfFrame(int64_t index) const;
  bool ReadPcm(int64_t first, int64_t count, uint8_t* out);
  bool ReadLayer3(int64_t first, int64_t count, uint8_t* out);

  std::unique_ptr<tovik::AviFile> file_;
  std::unique_ptr<tovik::AviFrameDecoder> decoder_;
  std::unique_ptr<tovik::Mp3Decoder> pDecoder;
  tovik::WaveFormat wave_;
  int64_t audioSamples_ = 0;     // track length in sample frames
  int64_t audioStartShift_ = 0;  // video start minus audio start, in track samples
  int32_t sampleFrameBytes_ = 0;
};
