#include "media/video_object.h"

#include <cstring>

TOrvoVideoObject::TOrvoVideoObject() : FileName(tovik::kFileNameSize) {}

bool TOrvoVideoObject::Open(const char*) {
  nStatus = tovik::kStatusNotSupported;
  return false;
}

bool TOrvoVideoObject::Prepare() {
  nStatus = tovik::kStatusNotSupported;
  return false;
}

bool TOrvoVideoObject::Close() {
  bOpen = 0;
  bPrepared = 0;
  if (!FileName.Empty()) FileName[0] = '\0';
  nWidth = 0;
  nHeight = 0;
  dFrameRate = 0.0;
  nFrameCount = 0;
  nStatedFrameCount = 0;
  nSampleRate = 0;
  nDurationMs = 0;
  nFieldOrder = 0;
  nRotation = 0;
  VideoCodecName.clear();
  AudioCodecName.clear();
  nTrackSampleRate = 0;
  nTrackChannels = 0;
  return true;
}

bool TOrvoVideoObject::IsOpen() {
  nStatus = tovik::kStatusNotSupported;
  return false;
}

bool TOrvoVideoObject::GetFrame(uint32_t, _bufferPtr<char>&, int32_t&) {
  nStatus = tovik::kStatusNotSupported;
  return false;
}

bool TOrvoVideoObject::GetAudio(uint32_t, _bufferPtr<char>&, int32_t&, int32_t&) {
  nStatus = tovik::kStatusNotSupported;
  return false;
}

bool TOrvoVideoObject::GetPlanes(uint32_t, tovik::PlanarPicture&) { return false; }

const char* TOrvoVideoObject::ReaderName() const { return "video source"; }

bool TOrvoVideoObject::StoreFileName(const char* path) {
  const size_t length = std::strlen(path);
  // A longer path would be cut into a different one: refuse it instead.
  if (length >= static_cast<size_t>(tovik::kFileNameSize) || !FileName.EnsureSize(tovik::kFileNameSize)) {
    nStatus = tovik::kStatusCannotOpen;
    return false;
  }
  std::memcpy(FileName.Data(), path, length + 1);
  return true;
}
