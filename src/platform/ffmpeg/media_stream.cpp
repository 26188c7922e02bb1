#include "platform/ffmpeg/media_stream.h"

#include <memory>

#include "platform/ffmpeg/stamp_timeline.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace tovik {

bool MediaStream::Open(const std::string& path) {
  Close();
  if (!video_.Open(path, error_)) return false;
  // Program and transport streams may restart their stamps (joined VOB
  // files, a disc's cells): one clock over the restarts for both readers.
  std::shared_ptr<StampTimeline> timeline;
  if (video_.Seekable() && (video_.Input().Format()->iformat->flags & AVFMT_TS_DISCONT)) {
    timeline = std::make_shared<StampTimeline>();
    std::string ignored;
    if (!timeline->Build(path, ignored) || !timeline->HasRestarts()) timeline.reset();
  }
  if (timeline) video_.UseTimeline(timeline);
  // A pipe can be read only once: its sound would need a second reader.
  if (!video_.Seekable())
    audioError_ = "the sound of a file that cannot be positioned is not read";
  else if (!audio_.Open(path, video_.OriginTicks(), audioError_))
    audio_.Close();
  else if (timeline)
    audio_.UseTimeline(timeline);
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

std::string MediaStream::CodecName(const MediaInput& input) {
  if (!input.Stream()) return {};
  const AVCodecDescriptor* codec = avcodec_descriptor_get(input.Stream()->codecpar->codec_id);
  if (!codec) return "unknown";
  return codec->long_name ? codec->long_name : codec->name;
}

int32_t MediaStream::StoredAudioChannels() const {
  return HasAudio() ? audio_.Input().Stream()->codecpar->ch_layout.nb_channels : 0;
}

size_t MediaStream::StampRestarts() const {
  const StampTimeline* timeline = video_.Input().Timeline();
  return timeline ? timeline->SegmentCount() - 1 : 0;
}

int64_t MediaStream::TimePerFrame() const {
  const MediaRate rate = video_.Rate();
  return rate.Known() ? av_rescale(kTicksPerSecond, rate.den, rate.num) : 0;
}

}  // namespace tovik
