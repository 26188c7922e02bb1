/*
 * Writes an ASF (Windows Media) file from pictures and sound. Begin checks the encoders, creates
 * the container, opens the sound and picture coders, adds one stream for each from its codec
 * context and writes the header. WriteAudio and WriteVideo hand data to the coders, whose packets
 * State puts into the file. End drains both coders, writes the trailer and closes the file. Each
 * Begin creates a fresh State; the first failure is reported once, and from then on every call
 * returns false.
 */
#include "platform/ffmpeg/windows_media_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include "platform/ffmpeg/ffmpeg_library.h"
#include "platform/ffmpeg/media_time.h"
#include "platform/ffmpeg/windows_media_audio.h"
#include "platform/ffmpeg/windows_media_video.h"
#include "platform/messages/messages.h"

namespace tovik {

bool WindowsMediaAvailable() {
  // Both encoders and the asf muxer must be present in the loaded libraries.
  return avcodec_find_encoder(AV_CODEC_ID_WMV2) && avcodec_find_encoder(AV_CODEC_ID_WMAV2) &&
         av_guess_format("asf", nullptr, nullptr);
}

struct WindowsMediaWriter::State {
  std::string path;
  AVFormatContext* file = nullptr;
  AVStream* audioStream = nullptr;
  AVStream* videoStream = nullptr;
  WindowsMediaAudio audio;
  WindowsMediaVideo video;
  bool headerWritten = false;
  bool failed = false;  // reported once; everything after it is refused

  // Each hands one coded packet to the file; code keeps the file's answer.
  bool PutAudio(AVPacket* packet, int& code) {
    // Packets are stamped in the codec's time base and rescaled, since avformat_write_header may
    // give the stream a time base other than the one Begin set.
    av_packet_rescale_ts(packet, audio.Context()->time_base, audioStream->time_base);
    packet->stream_index = audioStream->index;
    code = av_interleaved_write_frame(file, packet);
    return code >= 0;
  }
  bool PutVideo(AVPacket* packet, int64_t ticks, int& code) {
    // The stamp comes from the ticks the rows were handed over with, not from the codec's picture
    // count; with no B pictures, decode and presentation times are equal.
    packet->pts = packet->dts = TicksToStreamTime(ticks, videoStream->time_base);
    packet->duration = 0;
    packet->stream_index = videoStream->index;
    code = av_interleaved_write_frame(file, packet);
    return code >= 0;
  }

  ~State() {
    // A file still open here, for example after Begin without End, is closed without a trailer.
    if (file) {
      if (file->pb) avio_closep(&file->pb);
      avformat_free_context(file);
    }
  }
};

WindowsMediaWriter::WindowsMediaWriter() = default;
WindowsMediaWriter::~WindowsMediaWriter() = default;

// Always returns false, so callers can return it directly; the message is shown only for the first
// failure.
bool WindowsMediaWriter::Fail(Step step, int code) {
  if (state_ && !state_->failed) {
    char reason[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, reason, sizeof reason);
    ShowError(FormatMessage(step == Step::Create ? "Unable to create %s: %s." : "Unable to write %s: %s.",
                            state_->path.c_str(), reason));
    state_->failed = true;
  }
  return false;
}

bool WindowsMediaWriter::Begin(const std::string& path, const WindowsMediaOutput& output,
                               const WindowsMediaInput& input) {
  RouteFfmpegLogging();
  // Replaces any earlier State, whose destructor closes a file still open.
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.path = path;
  if (!WindowsMediaAvailable()) {
    ShowError("This build cannot write Windows Media files.");
    s.failed = true;
    return false;
  }
  // The call can succeed and still leave no context, so both are checked.
  if (avformat_alloc_output_context2(&s.file, nullptr, "asf", path.c_str()) < 0 || !s.file)
    return Fail(Step::Create, AVERROR(ENOMEM));
  // The muxer's wish for global headers goes to both coders, so their setup data lands in the
  // stream parameters.
  const bool globalHeader = (s.file->oformat->flags & AVFMT_GLOBALHEADER) != 0;
  // Sound is opened first; a refusal by either coder reports the profile rather than a library
  // error.
  if (!s.audio.Open(output, input, globalHeader) || !s.video.Open(output, input, globalHeader)) {
    ShowError(FormatMessage("The Windows Media encoders refused the profile (%d x %d, %d kbit/s sound at %d Hz).",
                            output.nWidth, output.nHeight, output.nAudioKbps, output.nSampleRate));
    s.failed = true;
    return false;
  }
  s.audioStream = avformat_new_stream(s.file, nullptr);
  s.videoStream = avformat_new_stream(s.file, nullptr);
  if (!s.audioStream || !s.videoStream ||
      avcodec_parameters_from_context(s.audioStream->codecpar, s.audio.Context()) < 0 ||
      avcodec_parameters_from_context(s.videoStream->codecpar, s.video.Context()) < 0)
    return Fail(Step::Create, AVERROR(ENOMEM));
  // Only a request: avformat_write_header may replace these, which PutAudio and PutVideo allow
  // for.
  s.audioStream->time_base = s.audio.Context()->time_base;
  s.videoStream->time_base = s.video.Context()->time_base;
  s.videoStream->avg_frame_rate = s.video.Context()->framerate;

  // Sound coded ahead of its first sample keeps its place before zero (the
  // file's preroll holds it) instead of moving the pictures later.
  s.file->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
  // The output file is opened only once both streams are fully described.
  if (const int code = avio_open(&s.file->pb, path.c_str(), AVIO_FLAG_WRITE); code < 0) return Fail(Step::Create, code);
  if (const int code = avformat_write_header(s.file, nullptr); code < 0) return Fail(Step::Write, code);
  s.headerWritten = true;
  return true;
}

bool WindowsMediaWriter::WriteAudio(int64_t ticks, const int16_t* values, int32_t sampleFrames) {
  if (!state_ || !state_->headerWritten || state_->failed) return false;
  State& s = *state_;
  int code = 0;
  const bool ok =
      s.audio.Write(ticks, values, sampleFrames, [&](AVPacket* packet) { return s.PutAudio(packet, code); });
  // code stays 0 when the coder failed rather than the file, and AVERROR_EXTERNAL is reported
  // then.
  return ok || Fail(Step::Write, code < 0 ? code : AVERROR_EXTERNAL);
}

bool WindowsMediaWriter::WriteVideo(int64_t ticks, const uint8_t* rows, int32_t stride) {
  if (!state_ || !state_->headerWritten || state_->failed) return false;
  State& s = *state_;
  int code = 0;
  const bool ok = s.video.Write(ticks, rows, stride,
                                [&](AVPacket* packet, int64_t stamp) { return s.PutVideo(packet, stamp, code); });
  return ok || Fail(Step::Write, code < 0 ? code : AVERROR_EXTERNAL);
}

bool WindowsMediaWriter::End() {
  if (!state_ || !state_->headerWritten || state_->failed) return false;
  State& s = *state_;
  int code = 0;
  // Sound is finished first; when it fails, the pictures are not finished at all.
  const bool coded = s.audio.Finish([&](AVPacket* packet) { return s.PutAudio(packet, code); }) &&
                     s.video.Finish([&](AVPacket* packet, int64_t stamp) { return s.PutVideo(packet, stamp, code); });
  if (!coded) return Fail(Step::Write, code < 0 ? code : AVERROR_EXTERNAL);
  if ((code = av_write_trailer(s.file)) < 0) return Fail(Step::Write, code);
  // Catches write errors that av_write_trailer itself does not return.
  if (s.file->pb->error < 0) return Fail(Step::Write, s.file->pb->error);
  if ((code = avio_closep(&s.file->pb)) < 0) return Fail(Step::Write, code);
  // Cleared so later writes and a second End return false, without counting as a failure.
  s.headerWritten = false;
  return true;
}

// 0 before any Begin.
int64_t WindowsMediaWriter::AudioSamplesTaken() const { return state_ ? state_->audio.SamplesTaken() : 0; }

int64_t WindowsMediaWriter::PicturesTaken() const { return state_ ? state_->video.PicturesTaken() : 0; }

}  // namespace tovik
