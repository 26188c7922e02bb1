#include "platform/ffmpeg/media_stream.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace tovik {

bool MediaStream::Open(const std::string& path) {
  Close();
  if (!video_.Open(path, error_)) return false;
  // A pipe can be read only once: its sound would need a second reader.
  if (!video_.Seekable())
    audioError_ = "the sound of a file that cannot be positioned is not read";
  else if (!audio_.Open(path, video_.OriginTicks(), audioError_))
    audio_.Close();
  open_ = true;
  return true;
}

void MediaStream::Close() {
  video_.Close();
  audio_.Close();
  open_ = false;
  error_.clear();
  audioError_.clear();
}

int64_t MediaStream::TimePerFrame() const {
  const MediaRate rate = video_.Rate();
  return rate.Known() ? av_rescale(kTicksPerSecond, rate.den, rate.num) : 0;
}

}  // namespace tovik
