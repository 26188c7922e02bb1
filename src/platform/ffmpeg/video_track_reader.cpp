#include "platform/ffmpeg/video_track_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "platform/ffmpeg/media_time.h"
#include "platform/ffmpeg/picture_description.h"
#include "platform/ffmpeg/stamp_timeline.h"

namespace tovik {
namespace {

constexpr int32_t kMaxPictureDimension = 8192;
constexpr int kSurfaceRowAlignment = 64;
// A jump forward this short is decoded through rather than sought.
constexpr int64_t kForwardDecodeLimit = 2 * kTicksPerSecond;
// How far before the wanted time a seek starts when the key frame it found
// lies after that time (files without an index seek by timestamp only).
// The last one always reaches the start of the file.
constexpr int64_t kFarFuture = std::numeric_limits<int64_t>::max() / 4;
constexpr int64_t kSeekBackoffs[] = {0, 1 * kTicksPerSecond, 4 * kTicksPerSecond, 16 * kTicksPerSecond,
                                     kFarFuture};
// Where the search for the end of the pictures starts, before the stated length.
constexpr int64_t kEndSearchBackoffs[] = {3 * kTicksPerSecond, 15 * kTicksPerSecond, 60 * kTicksPerSecond,
                                          kFarFuture};
// The packets read for it first: a length the file states is seldom far off,
// and a second of raw pictures is already tens of megabytes; one estimated
// from the bit rate gets the first backoff.
constexpr int64_t kStatedEndTail = 1 * kTicksPerSecond;

bool IsKeyPicture(const AVFrame* frame) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 29, 100)
  if (frame->flags & AV_FRAME_FLAG_KEY) return true;
#else
  if (frame->key_frame) return true;
#endif
  return frame->pict_type == AV_PICTURE_TYPE_I;
}

bool UsableRate(AVRational rate) {
  return rate.num > 0 && rate.den > 0 && av_q2d(rate) >= 1.0 && av_q2d(rate) <= 1000.0;
}

bool IsFullRangeFormat(AVPixelFormat format) {
  return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
         format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}

}  // namespace

VideoTrackReader::VideoTrackReader()
    : current_(av_frame_alloc()), pending_(av_frame_alloc()), shown_(av_frame_alloc()) {}

VideoTrackReader::~VideoTrackReader() {
  Close();
  av_frame_free(&current_);
  av_frame_free(&pending_);
  av_frame_free(&shown_);
}

void VideoTrackReader::Close() {
  decodeAhead_.Stop();
  input_.Close();
  converter_.Reset();
  surfaceBlock_.Unmap();
  surfacePixels_ = nullptr;
  surface_ = {};
  if (current_) av_frame_unref(current_);
  if (pending_) av_frame_unref(pending_);
  if (shown_) av_frame_unref(shown_);
  haveCurrent_ = havePending_ = currentIsFirst_ = false;
  fromStart_ = true;
  acceptedAny_ = waitingForKey_ = atEnd_ = false;
  endTicks_ = -1;
  endFromPackets_ = false;
  keyInterval_ = 0;
  havePreviousKey_ = false;
  currentSerial_ = shownSerial_ = surfaceSerial_ = 0;
  rate_ = {};
  sampleAspect_ = {};
  statedFieldOrder_ = rotation_ = 0;
  rotationUnusual_ = false;
  width_ = height_ = 0;
}

bool VideoTrackReader::Open(const std::string& path, std::string& error) {
  Close();
  if (!current_ || !pending_ || !shown_) {
    error = "out of memory";
    return false;
  }
  if (!input_.Open(path, AVMEDIA_TYPE_VIDEO, error)) return false;
  AVStream* stream = input_.Stream();
  if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
    error = "no video stream (only a cover picture)";
    Close();
    return false;
  }
  const AVCodecParameters* parameters = stream->codecpar;
  if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > kMaxPictureDimension ||
      parameters->height > kMaxPictureDimension) {
    error = "the picture size is missing or out of range";
    Close();
    return false;
  }
  width_ = parameters->width;
  height_ = parameters->height;
  const AVRational aspect = av_guess_sample_aspect_ratio(input_.Format(), stream, nullptr);
  if (aspect.num > 0 && aspect.den > 0) sampleAspect_ = {aspect.num, aspect.den};
  statedFieldOrder_ = StreamFieldOrder(stream);
  rotation_ = StreamRotation(stream, rotationUnusual_);

  if (UsableRate(stream->avg_frame_rate))
    rate_ = {stream->avg_frame_rate.num, stream->avg_frame_rate.den};
  else if (UsableRate(stream->r_frame_rate))
    rate_ = {stream->r_frame_rate.num, stream->r_frame_rate.den};
  timePerFrame_ = rate_.Known() ? av_rescale(kTicksPerSecond, rate_.den, rate_.num) : kTicksPerSecond / 25;

  const AVFormatContext* format = input_.Format();
  if (stream->start_time != AV_NOPTS_VALUE)
    originTicks_ = StreamTimeToTicks(stream->start_time, stream->time_base);
  else if (format->start_time != AV_NOPTS_VALUE)
    originTicks_ = StreamTimeToTicks(format->start_time, AV_TIME_BASE_Q);
  else
    originTicks_ = FirstPictureTicks();
  if (stream->duration > 0) {
    durationTicks_ = StreamTimeToTicks(stream->duration, stream->time_base);
    // Containers that count their pictures (a sample table) state the video's
    // own length; others (ASF) give the file's, sound included.
    durationStated_ = stream->nb_frames > 0 && format->duration_estimation_method == AVFMT_DURATION_FROM_STREAM;
  } else if (format->duration > 0) {
    const int64_t formatStart =
        format->start_time != AV_NOPTS_VALUE ? StreamTimeToTicks(format->start_time, AV_TIME_BASE_Q) : 0;
    durationTicks_ = StreamTimeToTicks(format->duration, AV_TIME_BASE_Q) - (originTicks_ - formatStart);
  } else {
    durationTicks_ = 0;
  }
  durationTicks_ = std::max<int64_t>(durationTicks_, 0);

  const int32_t pitch = FFALIGN(width_ * 4, kSurfaceRowAlignment);
  const size_t surfaceBytes = static_cast<size_t>(pitch) * height_;
  if (surfaceBlock_.Map(surfaceBytes)) surfacePixels_ = static_cast<uint8_t*>(surfaceBlock_.Take(surfaceBytes));
  if (!surfacePixels_) {
    error = "out of memory";
    Close();
    return false;
  }
  surface_ = {width_, height_, pitch, surfacePixels_};
  return true;
}

int64_t VideoTrackReader::FirstPictureTicks() {
  // Raw streams state no start; their first picture may be stamped a frame in.
  int64_t ticks = 0;
  if (input_.ReceiveFrame(pending_) == DecodeStatus::Frame && pending_->best_effort_timestamp != AV_NOPTS_VALUE)
    ticks = StreamTimeToTicks(pending_->best_effort_timestamp, input_.Stream()->time_base);
  av_frame_unref(pending_);
  if (!input_.SeekToStart()) fromStart_ = false;  // the next read has to seek
  return ticks;
}

void VideoTrackReader::UseTimeline(std::shared_ptr<const StampTimeline> timeline) {
  const int64_t end = timeline->EndStamp(input_.Stream()->index);
  if (end != AV_NOPTS_VALUE)
    durationTicks_ = std::max<int64_t>(StreamTimeToTicks(end, input_.Stream()->time_base) - originTicks_, 0);
  durationStated_ = false;  // measured from the packets now
  input_.UseTimeline(std::move(timeline));
}

void VideoTrackReader::SetTimePerFrame(int64_t ticks) {
  if (ticks > 0) timePerFrame_ = ticks;
}

StreamReadResult VideoTrackReader::ReadFrameAt(int64_t ticks) {
  if (!input_.IsOpen() || ticks < 0) return StreamReadResult::Failed;
  if (endTicks_ >= 0 && ticks >= endTicks_) return StreamReadResult::Failed;
  // Timestamps wobble (millisecond containers, rounding): a picture belongs
  // to a time when it starts no later than half a frame after it.
  const int64_t target = ticks + timePerFrame_ / 2;
  if (!HaveAnswer(target, ticks)) {
    Step step = CanDecodeForwardTo(target) ? DecodeForward(target, ticks, true) : SeekAndDecode(target, ticks);
    if (step == Step::NeedEarlierStart) step = SeekAndDecode(target, ticks);
    switch (step) {
      case Step::Ready:
        break;
      case Step::Unseekable:
        return StreamReadResult::Unseekable;
      case Step::Stuck:
        return StreamReadResult::Stuck;
      case Step::Failed:
      case Step::NeedEarlierStart:
        return StreamReadResult::Failed;
    }
  }
  if (current_->width <= 0 || current_->height <= 0 || current_->format == AV_PIX_FMT_NONE)
    return StreamReadResult::Failed;
  if (shownSerial_ != currentSerial_) {
    av_frame_unref(shown_);
    if (av_frame_ref(shown_, current_) < 0) return StreamReadResult::Failed;
    shownSerial_ = currentSerial_;
  }
  return StreamReadResult::Ready;
}

bool VideoTrackReader::HaveAnswer(int64_t target, int64_t ticks) const {
  if (!haveCurrent_) return false;
  if (currentTicks_ > target && !currentIsFirst_) return false;
  if (havePending_) return pendingTicks_ > target;
  return atEnd_ && ticks < endTicks_;
}

bool VideoTrackReader::CanDecodeForwardTo(int64_t target) {
  if (atEnd_) return false;
  int64_t decodedUpTo = 0;
  if (havePending_)
    decodedUpTo = pendingTicks_;
  else if (haveCurrent_)
    decodedUpTo = currentTicks_;
  else if (!(fromStart_ && !acceptedAny_ && !waitingForKey_))
    return false;
  if (haveCurrent_ && target < currentTicks_ && !currentIsFirst_) return false;
  if (target - decodedUpTo <= kForwardDecodeLimit) return true;
  // No key frame between what is decoded and the target: a seek would land
  // before the decoded position anyway. The demuxer adds to the index as it
  // reads: it rests while the index is looked at.
  decodeAhead_.Pause();
  const AVRational timeBase = input_.Stream()->time_base;
  int64_t key = 0;
  return input_.KeyTimestampAtOrBefore(TicksToStreamTime(target + originTicks_, timeBase), key) &&
         StreamTimeToTicks(key, timeBase) - originTicks_ <= decodedUpTo;
}

bool VideoTrackReader::Restart(int64_t startTicks) {
  decodeAhead_.Stop();
  av_frame_unref(current_);
  av_frame_unref(pending_);
  haveCurrent_ = havePending_ = currentIsFirst_ = false;
  acceptedAny_ = atEnd_ = false;
  fromStart_ = startTicks <= 0;
  waitingForKey_ = !fromStart_;
  keyTicks_ = std::numeric_limits<int64_t>::min();
  havePreviousKey_ = false;
  lastDecodedTicks_ = std::max<int64_t>(startTicks, 0) - timePerFrame_;
  if (fromStart_) return input_.SeekToStart();
  return input_.Seek(TicksToStreamTime(startTicks + originTicks_, input_.Stream()->time_base));
}

VideoTrackReader::Step VideoTrackReader::SeekAndDecode(int64_t target, int64_t ticks) {
  // Program and transport streams have no index: a seek finds a timestamp,
  // not a key frame, so it starts one key frame distance (as seen so far)
  // early to land before the key frame of the target.
  const bool seeksByTimestamp = input_.Format()->iformat->flags & AVFMT_TS_DISCONT;
  const int64_t lead = seeksByTimestamp ? keyInterval_ : 0;
  for (int64_t backoff : kSeekBackoffs) {
    const int64_t start = std::max<int64_t>(target - lead - backoff, 0);
    if (!Restart(start)) return Step::Unseekable;
    const Step step = DecodeForward(target, ticks, false);
    if (step != Step::NeedEarlierStart || start == 0) return step;
  }
  return Step::Failed;
}

VideoTrackReader::Step VideoTrackReader::DecodeForward(int64_t target, int64_t ticks, bool ahead) {
  for (;;) {
    if (!havePending_) {
      switch (DecodeNext(ahead)) {
        case DecodeStatus::Frame:
          break;
        case DecodeStatus::EndOfStream:
          atEnd_ = true;
          if (!haveCurrent_) return fromStart_ ? Step::Failed : Step::NeedEarlierStart;
          endTicks_ = currentTicks_ + timePerFrame_;
          return ticks < endTicks_ ? Step::Ready : Step::Failed;
        case DecodeStatus::Error:
          return Step::Failed;
        case DecodeStatus::Stuck:
          return Step::Stuck;
      }
    }
    if (pendingTicks_ <= target || (!haveCurrent_ && fromStart_)) {
      TakePendingAsCurrent();
      continue;
    }
    return haveCurrent_ ? Step::Ready : Step::NeedEarlierStart;
  }
}

DecodeStatus VideoTrackReader::DecodeNext(bool ahead) {
  for (;;) {
    const DecodeStatus status = decodeAhead_.Receive(pending_, ahead);
    if (status != DecodeStatus::Frame) return status;
    const int64_t timestamp = pending_->best_effort_timestamp;
    const int64_t ticks = timestamp == AV_NOPTS_VALUE
                              ? lastDecodedTicks_ + timePerFrame_
                              : StreamTimeToTicks(timestamp, input_.Stream()->time_base) - originTicks_;
    lastDecodedTicks_ = ticks;
    if (waitingForKey_) {
      if (!IsKeyPicture(pending_)) {
        av_frame_unref(pending_);
        continue;
      }
      waitingForKey_ = false;
      keyTicks_ = ticks;
    }
    if (IsKeyPicture(pending_)) {
      if (havePreviousKey_ && ticks > previousKeyTicks_)
        keyInterval_ = std::max(keyInterval_, ticks - previousKeyTicks_);
      previousKeyTicks_ = ticks;
      havePreviousKey_ = true;
    }
    // Pictures shown before the key frame a seek started at refer to what
    // came before it and cannot be decoded properly.
    if (ticks < keyTicks_) {
      av_frame_unref(pending_);
      continue;
    }
    pendingTicks_ = ticks;
    havePending_ = true;
    return DecodeStatus::Frame;
  }
}

void VideoTrackReader::TakePendingAsCurrent() {
  av_frame_unref(current_);
  av_frame_move_ref(current_, pending_);
  currentTicks_ = pendingTicks_;
  haveCurrent_ = true;
  havePending_ = false;
  currentIsFirst_ = fromStart_ && !acceptedAny_;
  acceptedAny_ = true;
  ++currentSerial_;
}

int64_t VideoTrackReader::FindEndTicks() {
  if (!input_.IsOpen()) return -1;
  // The stated length may be missing (raw elementary streams) or an estimate
  // from the bit rate: the packets of the tail show where it really ends, and
  // reading them is far cheaper than decoding them.
  const bool estimated = input_.Format()->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
  const int64_t tail = estimated ? kEndSearchBackoffs[0] : kStatedEndTail;
  if (Restart(std::max<int64_t>(durationTicks_ - tail, 0))) {
    bool complete = false;
    const int64_t latest = input_.ScanLatestTimestamp(complete);
    fromStart_ = false;  // the input stands at the end: the next read seeks
    if (latest != AV_NOPTS_VALUE)
      durationTicks_ = StreamTimeToTicks(latest, input_.Stream()->time_base) - originTicks_ + timePerFrame_;
    // Every packet stamped for display: the latest stamp is the last
    // picture, and decoding up to a key frame interval of tail is spared.
    if (complete && endTicks_ < 0 && durationTicks_ > 0) {
      endTicks_ = durationTicks_;
      endFromPackets_ = true;
      return endTicks_;
    }
  }
  for (int64_t backoff : kEndSearchBackoffs) {
    if (endTicks_ >= 0) break;
    if (Restart(std::max<int64_t>(durationTicks_ - backoff, 0))) DecodeForward(kFarFuture, kFarFuture, false);
  }
  return endTicks_;
}

const VideoSurface& VideoTrackReader::Surface() {
  if (surfaceSerial_ != shownSerial_ && ConvertShown(surfacePixels_, surface_.pitch)) surfaceSerial_ = shownSerial_;
  return surface_;
}

bool VideoTrackReader::CopyPicture(uint8_t* firstRow, ptrdiff_t pitch) {
  if (!surfacePixels_) return false;
  if (shownSerial_ != 0) return ConvertShown(firstRow, pitch);
  for (int32_t y = 0; y < height_; ++y)
    std::memcpy(firstRow + y * pitch, surfacePixels_ + static_cast<ptrdiff_t>(y) * surface_.pitch,
                static_cast<size_t>(width_) * 4);
  return true;
}

int32_t VideoTrackReader::ShownFieldOrder() const {
  return shownSerial_ == 0 ? 0 : PictureFieldOrder(shown_);
}

bool VideoTrackReader::ShownPlanes(PlanarPicture& picture) const {
  return shownSerial_ != 0 && StudioPlanes(shown_, width_, height_, shownChroma_, picture);
}

bool VideoTrackReader::ConvertShown(uint8_t* firstRow, ptrdiff_t pitch) {
  const AVFrame* frame = shown_;
  const auto format = static_cast<AVPixelFormat>(frame->format);
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
  const bool yuv = descriptor && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB);
  const int fullRange = frame->color_range == AVCOL_RANGE_JPEG || IsFullRangeFormat(format) ? 1 : 0;
  const int* matrix = sws_getCoefficients(ColourMatrixCode(frame));
  const int* rgbMatrix = sws_getCoefficients(SWS_CS_DEFAULT);
  // The picture's own colour matrix and range (BT.709 for HD, full range for JPEG).
  auto configure = [&](SwsContext* scaler) {
    if (!yuv) return;
    int* inverse = nullptr;
    int* table = nullptr;
    int sourceRange = 0, targetRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(scaler, &inverse, &sourceRange, &table, &targetRange, &brightness, &contrast,
                                 &saturation) >= 0 &&
        sourceRange == fullRange && targetRange == 1 && brightness == 0 && contrast == 1 << 16 &&
        saturation == 1 << 16 && std::memcmp(inverse, matrix, 4 * sizeof(int)) == 0 &&
        std::memcmp(table, rgbMatrix, 4 * sizeof(int)) == 0)
      return;
    sws_setColorspaceDetails(scaler, matrix, fullRange, rgbMatrix, 1, 0, 1 << 16, 1 << 16);
  };
  return converter_.Convert(frame, format, width_, height_, firstRow, pitch, configure);
}

}  // namespace tovik
