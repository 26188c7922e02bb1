/*
 * Reads a file's sound track as PCM at any sample position, counted in sample frames from a given
 * origin time. Open checks the stream and chooses the output: the file's rate, mono or stereo, 8
 * or 16 bits. Read serves requests from a buffer of converted samples that starts at
 * bufferedStart_. It decodes forward when a request continues the buffer and calls SeekTo
 * otherwise. SeekTo restarts the decoder at ever earlier times until it lands at or before the
 * wanted position. Append places each decoded frame by its timestamp, filling small gaps with
 * silence and cutting overlaps. FindEndPosition decodes to the end to learn the exact length,
 * which Read then uses as its bound.
 */
#include "platform/ffmpeg/audio_track_reader.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <limits>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "platform/ffmpeg/media_time.h"
#include "platform/ffmpeg/stamp_timeline.h"

namespace tovik {
namespace {

constexpr int32_t kMaxSampleRate = 768000;
// Decoding starts this long before a sought position so that the decoder's
// overlap and filter state are settled when the wanted samples come.
constexpr int64_t kSeekPreroll = kTicksPerSecond * 3 / 10;
// Further starts tried when a seek lands after the wanted position.
// The last one always reaches the start of the file.
constexpr int64_t kWholeFile = std::numeric_limits<int64_t>::max() / 4;
// Tried in order; kWholeFile is small enough that subtracting it from a position cannot overflow,
// and the clamp at 0 then starts at the beginning.
constexpr int64_t kSeekBackoffs[] = {0, 2 * kTicksPerSecond, 10 * kTicksPerSecond, kWholeFile};
// How far before the stated length FindEndPosition starts, tried in order.
constexpr int64_t kEndSearchBackoffs[] = {3 * kTicksPerSecond, 15 * kTicksPerSecond, 60 * kTicksPerSecond,
                                          kWholeFile};
// Timestamp gaps up to this long are filled with silence; longer jumps are
// discontinuities of the file's clock and the sound just continues.
constexpr int64_t kMaxFilledGapSeconds = 30;

// Everything but packed U8 and S16, that is planar and wider samples, is converted to S16; U8 and
// S16 stay as they come.
bool IsPlanarOrWide(AVSampleFormat format) { return format != AV_SAMPLE_FMT_U8 && format != AV_SAMPLE_FMT_S16; }

}  // namespace

// The frame is allocated once for the reader's life; Open fails when it could not be.
AudioTrackReader::AudioTrackReader() : frame_(av_frame_alloc()) {}

AudioTrackReader::~AudioTrackReader() {
  Close();
  av_frame_free(&frame_);
}

void AudioTrackReader::Close() {
  input_.Close();
  swr_free(&converter_);
  converterRate_ = converterChannels_ = 0;
  converterFormat_ = -1;
  converterMask_ = 0;
  format_ = {};
  buffered_.clear();
  // shrink_to_fit gives back the memory of a buffer that may have held a long stretch of sound.
  buffered_.shrink_to_fit();
  bufferedStart_ = 0;
  positionKnown_ = atEnd_ = false;
  fromStart_ = true;
  endPosition_ = -1;
  statedLength_ = 0;
}

bool AudioTrackReader::Open(const std::string& path, int64_t originTicks, std::string& error) {
  Close();
  if (!frame_) {
    error = "out of memory";
    return false;
  }
  if (!input_.Open(path, AVMEDIA_TYPE_AUDIO, error)) return false;
  const AVStream* stream = input_.Stream();
  const AVCodecParameters* parameters = stream->codecpar;
  if (parameters->sample_rate <= 0 || parameters->sample_rate > kMaxSampleRate ||
      parameters->ch_layout.nb_channels <= 0) {
    error = "the sound format is missing or out of range";
    Close();
    return false;
  }
  const auto sampleFormat = static_cast<AVSampleFormat>(parameters->format);
  outFormat_ = IsPlanarOrWide(sampleFormat) ? AV_SAMPLE_FMT_S16 : sampleFormat;
  format_.sampleRate = parameters->sample_rate;
  // Any layout of more than one channel is mixed down to stereo by the converter.
  format_.channels = parameters->ch_layout.nb_channels == 1 ? 1 : 2;
  format_.bitsPerSample = outFormat_ == AV_SAMPLE_FMT_U8 ? 8 : 16;

  originTicks_ = originTicks;
  frameSize_ = std::max(parameters->frame_size, 0);
  // Without a stream start time the sound is taken to begin at the origin, so the first packet
  // sits at position 0.
  const int64_t audioStart = stream->start_time != AV_NOPTS_VALUE
                                 ? StreamTimeToTicks(stream->start_time, stream->time_base)
                                 : originTicks_;
  // Sound that starts half a second after the origin at 48 kHz gives 24000.
  firstPacketPosition_ =
      av_rescale_rnd(audioStart - originTicks_, format_.sampleRate, kTicksPerSecond, AV_ROUND_NEAR_INF);
  const AVFormatContext* formatContext = input_.Format();
  int64_t durationTicks = 0;
  // The stream's duration counts from its own start, so its offset from the origin is added; the
  // container's duration is taken as it is.
  if (stream->duration > 0)
    durationTicks = audioStart - originTicks_ + StreamTimeToTicks(stream->duration, stream->time_base);
  else if (formatContext->duration > 0)
    durationTicks = StreamTimeToTicks(formatContext->duration, AV_TIME_BASE_Q);
  // Only an estimate: a reached end or FindEndPosition fixes the true one in endPosition_.
  statedLength_ =
      std::max<int64_t>(av_rescale(durationTicks, format_.sampleRate, kTicksPerSecond), 0);
  return true;
}

// Needs an open stream; a known end stamp from the timeline replaces the length estimated in Open.
void AudioTrackReader::UseTimeline(std::shared_ptr<const StampTimeline> timeline) {
  const AVStream* stream = input_.Stream();
  const int64_t end = timeline->EndStamp(stream->index);
  if (end != AV_NOPTS_VALUE)
    statedLength_ = std::max<int64_t>(
        av_rescale(StreamTimeToTicks(end, stream->time_base) - originTicks_, format_.sampleRate, kTicksPerSecond), 0);
  input_.UseTimeline(std::move(timeline));
}

// One past the last buffered sample frame; BlockAlign is the bytes per frame.
int64_t AudioTrackReader::BufferEnd() const {
  return bufferedStart_ + static_cast<int64_t>(buffered_.size()) / format_.BlockAlign();
}

int64_t AudioTrackReader::PositionOf(int64_t timestamp, int32_t frameSamples) const {
  const AVRational timeBase = input_.Stream()->time_base;
  const int64_t ticks = StreamTimeToTicks(timestamp, timeBase) - originTicks_;
  const int64_t position = av_rescale_rnd(ticks, format_.sampleRate, kTicksPerSecond, AV_ROUND_NEAR_INF);
  // Coarse container clocks (milliseconds) put a frame a few samples off.
  // Codec frames lie on a grid from the first packet (of the codec's frame
  // size, or else of this frame's length): snap to it, but never by more
  // than one tick of the clock (some round, some truncate), so a wrong guess of the grid costs nothing.
  const int64_t grid = frameSize_ > 0 ? frameSize_ : frameSamples;
  // With a grid of 1152 from position 0, a 1/1000 time base at 44.1 kHz and a stamp of 26 ms, the
  // position is 1147. It snaps to 1152, since 5 is within the allowed 45 + 1.
  if (grid <= 0) return position;
  const int64_t offset = position - firstPacketPosition_;
  // Rounds to the nearest grid line on either side of the first packet.
  const int64_t frames = (offset >= 0 ? offset + grid / 2 : offset - grid / 2) / grid;
  const int64_t snapped = firstPacketPosition_ + frames * grid;
  // Samples per tick of the stream's clock, rounded up, plus one.
  const int64_t rounding = av_rescale_rnd(format_.sampleRate, timeBase.num, timeBase.den, AV_ROUND_UP) + 1;
  return std::abs(snapped - position) <= rounding ? snapped : position;
}

// count is in sample frames, and target must hold count × BlockAlign bytes. got gives how many
// were copied, which can be fewer near the end.
StreamReadResult AudioTrackReader::Read(int64_t position, int32_t count, uint8_t* target, int32_t& got) {
  got = 0;
  if (!input_.IsOpen() || position < 0 || count <= 0) return StreamReadResult::Failed;
  if (endPosition_ >= 0 && position >= endPosition_) return StreamReadResult::Failed;
  const int64_t forwardLimit = 2LL * format_.sampleRate;
  // At 44.1 kHz, a buffer ending at 100000 serves a request at 150000 by decoding forward, since
  // 50000 is within 88200. A request at 200000 seeks instead.
  const bool continues = positionKnown_ && position >= bufferedStart_ &&
                         (position <= BufferEnd() || (!atEnd_ && position - BufferEnd() <= forwardLimit));
  if (!continues) {
    const StreamReadResult sought = SeekTo(position);
    if (sought != StreamReadResult::Ready) return sought;
  }
  // Keep a second before the position for small steps back, drop the rest.
  DropBefore(position - format_.sampleRate);
  // Decodes until the request is covered or the stream ends. The end fixes endPosition_, so later
  // reads at or past it fail at once.
  while (BufferEnd() < position + count && !atEnd_) {
    switch (DecodeMore()) {
      case DecodeStatus::Frame:
        break;
      case DecodeStatus::EndOfStream:
        atEnd_ = true;
        endPosition_ = BufferEnd();
        break;
      case DecodeStatus::Error:
        return StreamReadResult::Failed;
      case DecodeStatus::Stuck:
        return StreamReadResult::Stuck;
    }
  }
  const int64_t available = std::min<int64_t>(count, BufferEnd() - position);
  // When the stream ended before the position, nothing is copied and the read fails.
  if (available <= 0 || position < bufferedStart_) return StreamReadResult::Failed;
  const int32_t blockAlign = format_.BlockAlign();
  std::memcpy(target, buffered_.data() + (position - bufferedStart_) * blockAlign,
              static_cast<size_t>(available) * blockAlign);
  got = static_cast<int32_t>(available);
  return StreamReadResult::Ready;
}

// Empties the buffer and forgets the position, so the next timestamped frame places it anew.
// fromStart_ lets Append add the lead-in silence before the first sound.
bool AudioTrackReader::Restart(int64_t startTicks) {
  buffered_.clear();
  bufferedStart_ = 0;
  positionKnown_ = atEnd_ = false;
  fromStart_ = startTicks <= 0;
  swr_free(&converter_);  // a fresh converter: no samples of the old position
  converterRate_ = 0;
  if (fromStart_) return input_.SeekToStart();
  // Positions count from the origin and stream times do not, so the origin is added back.
  return input_.Seek(TicksToStreamTime(startTicks + originTicks_, input_.Stream()->time_base));
}

StreamReadResult AudioTrackReader::SeekTo(int64_t position) {
  const int64_t positionTicks = av_rescale(position, kTicksPerSecond, format_.sampleRate);
  // For a wanted 5 s the first start is 4.7 s. If the first frame placed lies after 5 s, the next
  // try starts at 2.7 s. The last try starts at the beginning and is always accepted.
  for (int64_t backoff : kSeekBackoffs) {
    const int64_t start = std::max<int64_t>(positionTicks - kSeekPreroll - backoff, 0);
    if (!Restart(start)) return StreamReadResult::Unseekable;
    while (!positionKnown_ && !atEnd_) {
      const DecodeStatus status = DecodeMore();
      if (status == DecodeStatus::EndOfStream) {
        atEnd_ = true;
        // The end is exact only when positions were fixed or the buffer began at 0.
        if (positionKnown_ || fromStart_) endPosition_ = BufferEnd();
      } else if (status == DecodeStatus::Error) {
        return StreamReadResult::Failed;
      } else if (status == DecodeStatus::Stuck) {
        return StreamReadResult::Stuck;
      }
    }
    // Landed after the position (or past the sound): start earlier.
    if (fromStart_ || (positionKnown_ && bufferedStart_ <= position)) return StreamReadResult::Ready;
  }
  return StreamReadResult::Failed;
}

DecodeStatus AudioTrackReader::DecodeMore() {
  const DecodeStatus status = input_.ReceiveFrame(frame_);
  // Anything but a frame (end, error, stuck) is passed up unchanged.
  if (status != DecodeStatus::Frame) return status;
  int32_t converted = 0;
  const bool ok = Convert(frame_, converted);
  // Sample count and timestamp are read before the unref clears them.
  const int32_t samples = frame_->nb_samples;
  const int64_t timestamp = frame_->best_effort_timestamp;
  av_frame_unref(frame_);
  if (!ok) return DecodeStatus::Error;
  // A frame without a timestamp is appended right after the previous one.
  Append(converted_.data(), converted, timestamp == AV_NOPTS_VALUE ? 0 : PositionOf(timestamp, samples),
         timestamp != AV_NOPTS_VALUE);
  return DecodeStatus::Frame;
}

bool AudioTrackReader::Convert(const AVFrame* frame, int32_t& converted) {
  converted = 0;
  // An empty or malformed frame adds no samples and is not an error.
  if (frame->nb_samples <= 0 || frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) return true;
  AVChannelLayout inLayout{};
  if (frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
    av_channel_layout_copy(&inLayout, &frame->ch_layout);
  else
    av_channel_layout_default(&inLayout, frame->ch_layout.nb_channels);
  const uint64_t inMask = inLayout.order == AV_CHANNEL_ORDER_NATIVE ? inLayout.u.mask : 0;
  // The converter is rebuilt whenever rate, sample kind, channel count or layout changes within
  // the stream. Output stays at the stream's stated rate, so a frame at another rate is resampled.
  if (!converter_ || converterRate_ != frame->sample_rate || converterFormat_ != frame->format ||
      converterChannels_ != inLayout.nb_channels || converterMask_ != inMask) {
    swr_free(&converter_);
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, format_.channels);
    const int code = swr_alloc_set_opts2(&converter_, &outLayout, static_cast<AVSampleFormat>(outFormat_),
                                         format_.sampleRate, &inLayout, static_cast<AVSampleFormat>(frame->format),
                                         frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&outLayout);
    if (code < 0 || swr_init(converter_) < 0) {
      swr_free(&converter_);
      av_channel_layout_uninit(&inLayout);
      return false;
    }
    converterRate_ = frame->sample_rate;
    converterFormat_ = frame->format;
    converterChannels_ = inLayout.nb_channels;
    converterMask_ = inMask;
  }
  av_channel_layout_uninit(&inLayout);
  // The capacity also counts samples the converter still holds from earlier calls; converted_ is
  // sized in bytes.
  const int capacity = swr_get_out_samples(converter_, frame->nb_samples);
  if (capacity < 0) return false;
  converted_.resize(static_cast<size_t>(capacity) * format_.BlockAlign());
  uint8_t* out[1] = {converted_.data()};
  const int got = swr_convert(converter_, out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                              frame->nb_samples);
  if (got < 0) return false;
  converted = got;
  return true;
}

void AudioTrackReader::Append(const uint8_t* samples, int32_t count, int64_t framePosition, bool hasPosition) {
  const int32_t blockAlign = format_.BlockAlign();
  const int64_t maxGap = kMaxFilledGapSeconds * format_.sampleRate;
  if (!positionKnown_) {
    // The first samples after a start fix the position: exactly at their
    // timestamp, with silence before them when reading from the beginning.
    // A lead-in longer than any gap that is filled is a damaged timestamp,
    // not gigabytes of silence to hold: the sound then starts at once.
    if (!hasPosition) return;
    positionKnown_ = true;
    if (fromStart_) {
      // A negative position starts the buffer before 0 with no silence, and the cut below then
      // trims those samples. At -500, the frame's first 500 samples go and bufferedStart_ becomes
      // 0.
      const int64_t leadIn = framePosition <= maxGap ? framePosition : 0;
      bufferedStart_ = std::min<int64_t>(leadIn, 0);
      AppendSilence(leadIn);
    } else {
      bufferedStart_ = framePosition;
    }
  } else if (hasPosition) {
    const int64_t gap = framePosition - BufferEnd();
    // 1/100 s, 441 samples at 44.1 kHz. A frame 300 samples late is simply appended; one 10000
    // late gets 10000 silent samples first.
    const int64_t tolerance = format_.sampleRate / 100;
    if (gap > tolerance && gap <= maxGap) AppendSilence(gap);
    if (gap < -tolerance && gap >= -maxGap) {
      // Overlapping timestamps: the part already delivered is dropped.
      const int64_t overlap = std::min<int64_t>(-gap, count);
      samples += overlap * blockAlign;
      count -= static_cast<int32_t>(overlap);
    }
  }
  // Samples before position 0 (sound starting before the first picture).
  if (fromStart_ && BufferEnd() < 0) {
    const int64_t skip = std::min<int64_t>(-BufferEnd(), count);
    samples += skip * blockAlign;
    count -= static_cast<int32_t>(skip);
    bufferedStart_ += skip;
  }
  buffered_.insert(buffered_.end(), samples, samples + static_cast<size_t>(count) * blockAlign);
}

void AudioTrackReader::AppendSilence(int64_t count) {
  if (count <= 0) return;
  // Unsigned 8-bit sound is silent at its midpoint 0x80, signed 16-bit at 0.
  const uint8_t silence = format_.bitsPerSample == 8 ? 0x80 : 0;
  buffered_.insert(buffered_.end(), static_cast<size_t>(count) * format_.BlockAlign(), silence);
}

void AudioTrackReader::DropBefore(int64_t position) {
  if (position <= bufferedStart_) return;
  // Capped at what is buffered: past the end, the buffer empties and bufferedStart_ moves to its
  // end, so BufferEnd stays where it was.
  const int64_t drop = std::min<int64_t>(position - bufferedStart_, BufferEnd() - bufferedStart_);
  buffered_.erase(buffered_.begin(), buffered_.begin() + drop * format_.BlockAlign());
  bufferedStart_ += drop;
}

int64_t AudioTrackReader::FindEndPosition() {
  if (!input_.IsOpen()) return -1;
  // With a stated length of 0 every try starts at the beginning.
  const int64_t statedTicks = av_rescale(statedLength_, kTicksPerSecond, format_.sampleRate);
  for (int64_t backoff : kEndSearchBackoffs) {
    if (endPosition_ >= 0) break;
    // A start the file cannot seek to moves on to the next, earlier one.
    if (!Restart(std::max<int64_t>(statedTicks - backoff, 0))) continue;
    DecodeStatus status = DecodeStatus::Frame;
    while (status == DecodeStatus::Frame) {
      status = DecodeMore();
      // Each frame is dropped as it comes, so memory stays small while BufferEnd still advances.
      DropBefore(BufferEnd());  // only the count matters here
    }
    atEnd_ = true;
    // The end counts only when the stream really ended and a timestamp placed the samples;
    // otherwise the next, earlier start is tried.
    if (status == DecodeStatus::EndOfStream && positionKnown_) endPosition_ = BufferEnd();
  }
  return endPosition_;
}

}  // namespace tovik
