#include "platform/ffmpeg/stamp_timeline.h"

#include <algorithm>

#include "platform/ffmpeg/ffmpeg_library.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace tovik {
namespace {

// A stream's clock going back more than this, or on by more than the
// forward limit, between two of its packets is a restart, not content:
// B pictures and the interleaving of picture and sound stay far below both.
constexpr AVRational kBackwardLimit{1, 1};
constexpr AVRational kForwardLimit{5, 1};
// Seek points closer than this on a stream's clock are not all kept.
constexpr AVRational kSeekPointSpacing{1, 5};

int64_t InBase(AVRational seconds, AVRational timeBase) { return av_rescale_q(1, seconds, timeBase); }

int64_t ClockStamp(const AVPacket* packet) { return packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts; }

int64_t ShownStamp(const AVPacket* packet) { return packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts; }

}  // namespace

bool StampTimeline::Build(const std::string& path, std::string& error) {
  *this = StampTimeline();
  segments_.push_back({});
  RouteFfmpegLogging();
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(format, nullptr) < 0) {
    avformat_close_input(&format);
    error = "cannot read the file's time stamps";
    return false;
  }
  // The streams the readers pick: the best of each type that has a decoder.
  const AVCodec* codec = nullptr;
  video_.index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  audio_.index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    AVStream* stream = format->streams[i];
    Track* track = static_cast<int>(i) == video_.index ? &video_ : static_cast<int>(i) == audio_.index ? &audio_ : nullptr;
    stream->discard = track ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    if (!track) continue;
    track->timeBase = stream->time_base;
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (track == &video_ && rate.num > 0 && rate.den > 0) track->frameDuration = av_rescale_q(1, av_inv_q(rate), stream->time_base);
  }
  rawBase_ = video_.index >= 0 ? video_.timeBase : audio_.timeBase;

  AVPacket* packet = av_packet_alloc();
  if (!packet) {
    avformat_close_input(&format);
    error = "out of memory";
    return false;
  }
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == video_.index) Note(video_, packet, true);
    else if (packet->stream_index == audio_.index) Note(audio_, packet, video_.index < 0);
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  SettleOffsets();
  return true;
}

bool StampTimeline::Jumps(const Track& track, int64_t from, int64_t to) {
  return from != AV_NOPTS_VALUE && (to < from - InBase(kBackwardLimit, track.timeBase) ||
                                    to > from + InBase(kForwardLimit, track.timeBase));
}

void StampTimeline::Note(Track& track, const AVPacket* packet, bool clock) {
  const size_t last = segments_.size() - 1;
  // A packet the demuxer hands out late (a picture completes only when the
  // next one starts) still belongs where its bytes are.
  size_t segment = packet->pos >= 0 && packet->pos < segments_[last].startPos ? SegmentAt(packet->pos) : last;
  const int64_t stamp = ClockStamp(packet);
  if (stamp == AV_NOPTS_VALUE) return;
  if (segment == last && packet->pos >= 0 && Jumps(track, track.previous, stamp)) {
    segments_.push_back({packet->pos});
    segment = last + 1;
    for (Track* t : {&video_, &audio_}) {
      t->beforeRestart = t->previous;
      t->previous = AV_NOPTS_VALUE;
    }
  } else if (last > 0 && segment == last - 1 && Jumps(track, track.beforeRestart, stamp)) {
    // The restart was seen first in another stream: its bytes begin here.
    segments_[last].startPos = packet->pos;
    segment = last;
  }
  if (segment == segments_.size() - 1) track.previous = stamp;

  if (track.rawEnds.size() <= segment) track.rawEnds.resize(segment + 1, AV_NOPTS_VALUE);
  if (clock) ++segments_[segment].pictures;
  // Only a stamp of the packet's own says when it is shown: the demuxer
  // fills the missing ones with decoding times.
  if (packet->pts != AV_NOPTS_VALUE) {
    const int64_t end = packet->pts + (packet->duration > 0 ? packet->duration : track.frameDuration);
    track.rawEnds[segment] = track.rawEnds[segment] == AV_NOPTS_VALUE ? end : std::max(track.rawEnds[segment], end);
    if (clock) {
      Segment& s = segments_[segment];
      const int64_t first = av_rescale_q(packet->pts, track.timeBase, rawBase_);
      const int64_t rawEnd = av_rescale_q(end, track.timeBase, rawBase_);
      s.firstStamp = s.firstStamp == AV_NOPTS_VALUE ? first : std::min(s.firstStamp, first);
      s.endStamp = s.endStamp == AV_NOPTS_VALUE ? rawEnd : std::max(s.endStamp, rawEnd);
    }
  }
  if (&track == &video_ && (packet->flags & AV_PKT_FLAG_KEY))
    keys_.push_back({ShownStamp(packet), packet->pos, segment});
  if (packet->pos >= 0) {
    const bool spaced = track.points.empty() || track.points.back().segment != segment ||
                        stamp >= track.points.back().stamp + InBase(kSeekPointSpacing, track.timeBase);
    if (spaced) track.points.push_back({stamp, packet->pos, segment});
  }
}

void StampTimeline::SettleOffsets() {
  // A video picture whose packet has no stamp of its own may be the last one
  // shown: at a steady rate the pictures end after as many frames as there are.
  if (video_.index >= 0 && video_.frameDuration > 0) {
    for (size_t k = 0; k < segments_.size(); ++k) {
      Segment& segment = segments_[k];
      if (segment.firstStamp == AV_NOPTS_VALUE) continue;
      segment.endStamp = std::max(segment.endStamp, segment.firstStamp + segment.pictures * video_.frameDuration);
      if (k < video_.rawEnds.size()) video_.rawEnds[k] = std::max(video_.rawEnds[k], segment.endStamp);
    }
  }
  // Each segment starts where the one before it ends.
  for (size_t k = 1; k < segments_.size(); ++k) {
    const Segment& before = segments_[k - 1];
    Segment& segment = segments_[k];
    segment.offset = before.offset;
    if (before.endStamp != AV_NOPTS_VALUE && segment.firstStamp != AV_NOPTS_VALUE)
      segment.offset = before.endStamp + before.offset - segment.firstStamp;
  }
  for (Track* track : {&video_, &audio_}) {
    for (SeekPoint& point : track->points) point.stamp += OffsetOf(point.segment, track->timeBase);
    // Points of an earlier segment handed out late would break the order.
    std::stable_sort(track->points.begin(), track->points.end(),
                     [](const SeekPoint& a, const SeekPoint& b) { return a.pos < b.pos; });
    for (size_t k = 0; k < track->rawEnds.size(); ++k) {
      if (track->rawEnds[k] == AV_NOPTS_VALUE) continue;
      const int64_t end = track->rawEnds[k] + OffsetOf(k, track->timeBase);
      track->endStamp = track->endStamp == AV_NOPTS_VALUE ? end : std::max(track->endStamp, end);
    }
  }
  for (SeekPoint& key : keys_) key.stamp += OffsetOf(key.segment, video_.timeBase);
  std::sort(keys_.begin(), keys_.end(), [](const SeekPoint& a, const SeekPoint& b) { return a.stamp < b.stamp; });
}

size_t StampTimeline::SegmentAt(int64_t pos) const {
  const auto after = std::upper_bound(segments_.begin(), segments_.end(), pos,
                                      [](int64_t p, const Segment& s) { return p < s.startPos; });
  return after == segments_.begin() ? 0 : static_cast<size_t>(after - segments_.begin() - 1);
}

int64_t StampTimeline::OffsetOf(size_t segment, AVRational timeBase) const {
  if (segment >= segments_.size()) return 0;
  return av_rescale_q(segments_[segment].offset, rawBase_, timeBase);
}

const StampTimeline::Track* StampTimeline::TrackOf(int streamIndex) const {
  if (streamIndex == video_.index && streamIndex >= 0) return &video_;
  if (streamIndex == audio_.index && streamIndex >= 0) return &audio_;
  return nullptr;
}

int64_t StampTimeline::PositionBefore(int streamIndex, int64_t stamp) const {
  const Track* track = TrackOf(streamIndex);
  if (!track) return 0;
  // Points run in file order: the last one at or before the stamp.
  int64_t pos = 0;
  for (const SeekPoint& point : track->points)
    if (point.stamp <= stamp) pos = point.pos;
  return pos;
}

bool StampTimeline::KeyStampAtOrBefore(int64_t stamp, int64_t& keyStamp) const {
  const auto after = std::upper_bound(keys_.begin(), keys_.end(), stamp,
                                      [](int64_t s, const SeekPoint& key) { return s < key.stamp; });
  if (after == keys_.begin()) return false;
  keyStamp = std::prev(after)->stamp;
  return true;
}

int64_t StampTimeline::EndStamp(int streamIndex) const {
  const Track* track = TrackOf(streamIndex);
  return track ? track->endStamp : AV_NOPTS_VALUE;
}

}  // namespace tovik
