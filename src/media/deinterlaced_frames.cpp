#include "media/deinterlaced_frames.h"

#include <cstring>

#include "base/frame_layout.h"
#include "media/video_object.h"

namespace tovik {
namespace {

// A jump forward this short is read through rather than started again.
constexpr int64_t kReadThrough = 8;

}  // namespace

bool DeinterlacedFrames::Available(int32_t width, int32_t height, std::string& error) {
  Deinterlacer probe;
  return probe.Open(width, height, true, error);
}

bool DeinterlacedFrames::Restart(TOrvoVideoObject& source, int64_t local, bool topFirst) {
  std::string error;
  if (!filter_.Open(source.nWidth, source.nHeight, topFirst, error)) return false;
  source_ = &source;
  topFirst_ = topFirst;
  finished_ = false;
  // The frame before gives the first one its past.
  fed_ = (local > 0 ? local - 1 : 0) - 1;
  pulled_ = fed_;
  return true;
}

bool DeinterlacedFrames::Feed(TOrvoVideoObject& source) {
  if (fed_ + 1 >= source.nFrameCount) {
    if (finished_) return false;
    finished_ = true;
    return filter_.Finish();
  }
  int32_t stride = 0;
  if (!source.GetFrame(static_cast<uint32_t>(fed_ + 1), input_, stride) ||
      input_.Count() < FrameBytes(source.nWidth, source.nHeight))
    return false;
  ++fed_;
  return filter_.Push(reinterpret_cast<const uint8_t*>(input_.Data()));
}

bool DeinterlacedFrames::Get(TOrvoVideoObject& source, int64_t local, bool topFirst, _bufferPtr<char>& out) {
  const int64_t bytes = FrameBytes(source.nWidth, source.nHeight);
  const bool fresh = source_ != &source || topFirst != topFirst_ || local < pulled_ || local > fed_ + kReadThrough;
  if (fresh && !Restart(source, local, topFirst)) return false;
  if (!last_.EnsureSize(static_cast<int32_t>(bytes))) return false;
  while (pulled_ < local) {
    if (filter_.Pull(reinterpret_cast<uint8_t*>(last_.Data()))) {
      ++pulled_;
      continue;
    }
    if (!Feed(source)) {
      source_ = nullptr;  // start again next time
      return false;
    }
  }
  if (!out.EnsureSize(static_cast<int32_t>(bytes))) return false;
  std::memcpy(out.Data(), last_.Data(), static_cast<size_t>(bytes));
  return true;
}

}  // namespace tovik
