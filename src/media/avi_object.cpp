#include "media/avi_object.h"

TOrvoAVIObject::TOrvoAVIObject() = default;

TOrvoAVIObject::~TOrvoAVIObject() { Close(); }

// The RIFF reader lands next; until then no AVI file opens here and
// OpenVideoSource falls back to the media-stream source.
bool TOrvoAVIObject::Open(const char*) {
  nStatus = tovik::kStatusCannotOpen;
  return false;
}

bool TOrvoAVIObject::Prepare() { return false; }

bool TOrvoAVIObject::Close() {
  nStartMs = nEndMs = nFrameMs = 0;
  nAudioStream = nVideoStream = -1;
  nLastAudioFrame = -1;
  return TOrvoVideoObject::Close();
}

bool TOrvoAVIObject::IsOpen() { return bOpen != 0; }

bool TOrvoAVIObject::GetFrame(uint32_t, _bufferPtr<char>&, int32_t&) { return false; }

bool TOrvoAVIObject::GetAudio(uint32_t, _bufferPtr<char>&, int32_t&, int32_t&) { return false; }

const char* TOrvoAVIObject::ReaderName() const { return "AVI file reader"; }
