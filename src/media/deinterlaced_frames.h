#pragma once
// The frames of an interlaced source made whole for a progressive output.
// The deinterlacer looks one frame ahead, so frames asked for in order read
// each source frame once; a jump starts again one frame before it.
#include <cstdint>
#include <string>

#include "media/buffer_ptr.h"
#include "platform/ffmpeg/deinterlacer.h"

class TOrvoVideoObject;

namespace tovik {

class DeinterlacedFrames {
 public:
  // Frame local of source (its own index), whole, into out (the frame
  // layout, the source's size). False when it cannot be read or made whole.
  bool Get(TOrvoVideoObject& source, int64_t local, bool topFirst, _bufferPtr<char>& out);
  // Whether the deinterlacer can start on pictures of width x height (error
  // says why not).
  static bool Available(int32_t width, int32_t height, std::string& error);

 private:
  bool Restart(TOrvoVideoObject& source, int64_t local, bool topFirst);
  bool Feed(TOrvoVideoObject& source);

  Deinterlacer filter_;
  const TOrvoVideoObject* source_ = nullptr;
  bool topFirst_ = true;
  bool finished_ = false;
  int64_t fed_ = -1;     // the last source frame pushed
  int64_t pulled_ = -1;  // the source frame in last_
  _bufferPtr<char> input_;
  _bufferPtr<char> last_;
};

}  // namespace tovik
