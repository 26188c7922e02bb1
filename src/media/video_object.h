#pragma once
// TOrvoVideoObject: the abstract video source. A source reports picture size,
// frame rate, frame count and audio format, and hands out frames (frame layout)
// and per-frame audio blocks by frame index.
#include <cstdint>
#include <string>

#include "base/planar_picture.h"
#include "media/buffer_ptr.h"

namespace tovik {
// Values of nStatus.
constexpr int32_t kStatusOk = 0;
constexpr int32_t kStatusNotSupported = 2;
constexpr int32_t kStatusCannotOpen = 3;
constexpr int32_t kStatusNoVideo = 4;
constexpr int32_t kStatusNoAudio = 5;
// Size of the FileName buffer, terminating zero included.
constexpr int32_t kFileNameSize = 1024;
}  // namespace tovik

class TOrvoVideoObject {
 public:
  TOrvoVideoObject();
  // Derived classes close themselves in their own destructor (a virtual call
  // from here would no longer reach them).
  virtual ~TOrvoVideoObject() = default;
  TOrvoVideoObject(const TOrvoVideoObject&) = delete;
  TOrvoVideoObject& operator=(const TOrvoVideoObject&) = delete;

  virtual bool Open(const char* path);
  virtual bool Prepare();
  virtual bool Close();
  virtual bool IsOpen();
  // One frame of nWidth x nHeight in the frame layout; stride = nWidth * 4.
  virtual bool GetFrame(uint32_t index, _bufferPtr<char>& buffer, int32_t& stride);
  // The audio of one frame as interleaved PCM; samples counts sample frames.
  virtual bool GetAudio(uint32_t index, _bufferPtr<char>& buffer, int32_t& bytes, int32_t& samples);
  // The same frame as GetFrame, as the decoder's own 4:2:0 planes of nWidth x
  // nHeight, valid until the next call on this source. False (status
  // unchanged) when the source has no such planes for it: GetFrame then.
  virtual bool GetPlanes(uint32_t index, tovik::PlanarPicture& picture);

  // Which reader this is, for listings ("AVI file reader", ...).
  virtual const char* ReaderName() const;

  // The opened path, or "" when closed.
  const char* Path() const { return FileName.Empty() ? "" : FileName.Data(); }

  int32_t nStatus = 0;
  uint8_t bOpen = 0;
  uint8_t bPrepared = 0;
  _bufferPtr<char> FileName;
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  double dFrameRate = 0.0;
  int64_t nFrameCount = 0;
  // Frames the file's header promises when it holds fewer (a cut file: the
  // frames past nFrameCount are missing); 0 when it holds what it states or
  // does not say.
  int64_t nStatedFrameCount = 0;
  int32_t nBytesPerSample = 0;
  int32_t nChannels = 0;
  int32_t nSampleRate = 0;
  int64_t nDurationMs = 0;
  // Width of one pixel over its height as the file states it (1 when it does
  // not); 0 for a picture drawn for whatever frame shows it (the built-in clip).
  double dSampleAspect = 1.0;
  // How the pictures were shot (base/field_order.h): 0 when the file does not say.
  int32_t nFieldOrder = 0;
  // Clockwise turn (0, 90, 180, 270) that shows the pictures upright; the
  // frames are delivered as stored.
  int32_t nRotation = 0;
  // What the file holds, for listings: the codecs' plain names and the sound
  // track as stored (GetAudio may deliver it converted); empty or 0 when
  // unknown or absent.
  std::string VideoCodecName;
  std::string AudioCodecName;
  int32_t nTrackSampleRate = 0;
  int32_t nTrackChannels = 0;

 protected:
  // Copies path into FileName; false (status 3) when it does not fit.
  bool StoreFileName(const char* path);
};
