/*
 * Codes 16-bit interleaved PCM as WMA 2. Open sets up the encoder, a resampler from the input's
 * rate and channels to the coded ones, and a sample FIFO, then queues one frame of silence. Write
 * places each block by its time stamp, padding gaps with silence and dropping overlaps, and
 * Convert resamples it into the FIFO. CodeWholeFrames takes whole codec frames from the FIFO, and
 * Drain hands the packets to the caller. taken_ counts input samples and coded_ output samples,
 * and Finish, called last, flushes the resampler and the encoder.
 */
#include "platform/ffmpeg/windows_media_audio.h"

#include <algorithm>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace tovik {
namespace {

// A codec that takes any frame length gets frames of this many samples.
constexpr int kDefaultFrameSamples = 2048;

}  // namespace

// Also runs after a failed Open: the libav free calls take null pointers, and only the FIFO is
// checked first.
WindowsMediaAudio::~WindowsMediaAudio() {
  avcodec_free_context(&codec_);
  swr_free(&resampler_);
  if (fifo_) av_audio_fifo_free(fifo_);
  av_frame_free(&frame_);
  av_packet_free(&packet_);
}

bool WindowsMediaAudio::Open(const WindowsMediaOutput& output, const WindowsMediaInput& input, bool globalHeader) {
  input_ = input;
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
  // The encoder must list its sample formats, because its first listed format is the one coded.
  if (!encoder || !encoder->sample_fmts || input.nSampleRate <= 0 || input.nChannels <= 0) return false;
  codec_ = avcodec_alloc_context3(encoder);
  if (!codec_) return false;
  codec_->sample_fmt = encoder->sample_fmts[0];
  codec_->sample_rate = output.nSampleRate;
  av_channel_layout_default(&codec_->ch_layout, output.nChannels);
  codec_->bit_rate = int64_t(output.nAudioKbps) * 1000;
  // One unit of the time base is one output sample, so coded_ serves directly as the frame stamp.
  codec_->time_base = AVRational{1, output.nSampleRate};
  codec_->thread_count = 1;
  if (globalHeader) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(codec_, encoder, nullptr) < 0) return false;

  AVChannelLayout inLayout{};
  av_channel_layout_default(&inLayout, input.nChannels);
  // Converts interleaved S16 at the input rate and the default layout for its channel count into
  // the codec's format, rate and layout.
  const int code = swr_alloc_set_opts2(&resampler_, &codec_->ch_layout, codec_->sample_fmt, codec_->sample_rate,
                                       &inLayout, AV_SAMPLE_FMT_S16, input.nSampleRate, 0, nullptr);
  av_channel_layout_uninit(&inLayout);
  if (code < 0 || swr_init(resampler_) < 0) return false;
  // Room for two default frames at first; av_audio_fifo_write grows the FIFO when more is queued.
  fifo_ = av_audio_fifo_alloc(codec_->sample_fmt, output.nChannels, kDefaultFrameSamples * 2);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!fifo_ || !frame_ || !packet_) return false;
  return LeadIn();
}

bool WindowsMediaAudio::LeadIn() {
  // Decoders swallow the first codec frame: one frame of silence stamped just
  // before zero takes that place, so the first sound is heard at its time.
  const int length = codec_->frame_size > 0 ? codec_->frame_size : kDefaultFrameSamples;
  uint8_t** planes = nullptr;
  if (av_samples_alloc_array_and_samples(&planes, nullptr, codec_->ch_layout.nb_channels, length, codec_->sample_fmt,
                                         0) < 0)
    return false;
  av_samples_set_silence(planes, 0, length, codec_->ch_layout.nb_channels, codec_->sample_fmt);
  const bool ok = av_audio_fifo_write(fifo_, reinterpret_cast<void**>(planes), length) == length;
  av_freep(&planes[0]);
  av_freep(&planes);
  // The silent frame is stamped -length (with a frame size of 2048, -2048), so the first real
  // sample gets stamp 0.
  coded_ = -length;
  return ok;
}

bool WindowsMediaAudio::Write(int64_t ticks, const int16_t* values, int32_t frames, const PacketOut& out) {
  // Where the block belongs, in input samples: rounding, never accumulation.
  const int64_t position = (ticks * input_.nSampleRate + kTicksPerSecond / 2) / kTicksPerSecond;
  // With 44100 Hz input, a block at 10^7 ticks (1 s) belongs at sample 44100; if taken_ is 44000,
  // 100 silent frames go in first.
  if (position > taken_) {
    const std::vector<int16_t> silence(size_t(position - taken_) * input_.nChannels, 0);
    if (!Convert(silence.data(), int32_t(position - taken_))) return false;
  }
  // With taken_ at 44200 and a 1000-frame block at 44100, the first 100 frames are skipped. The
  // clamp to frames means a block lying wholly before taken_ converts nothing.
  const int64_t overlap = std::clamp<int64_t>(taken_ - position, 0, frames);
  if (!Convert(values + overlap * input_.nChannels, int32_t(frames - overlap))) return false;
  return CodeWholeFrames(false, out);
}

bool WindowsMediaAudio::Convert(const int16_t* values, int32_t frames) {
  if (frames <= 0) return true;
  // Counted before conversion, so a failed conversion still advances taken_.
  taken_ += frames;
  // An upper bound on the output for this input plus whatever the resampler holds; allocating at
  // least 1 avoids a zero-sized buffer.
  const int capacity = swr_get_out_samples(resampler_, frames);
  if (capacity < 0) return false;
  uint8_t** planes = nullptr;
  if (av_samples_alloc_array_and_samples(&planes, nullptr, codec_->ch_layout.nb_channels, std::max(capacity, 1),
                                         codec_->sample_fmt, 0) < 0)
    return false;
  // One pointer because the input is interleaved, not planar.
  const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(values)};
  // The resampler may hold samples back; they come out on later calls or in Finish.
  const int got = swr_convert(resampler_, planes, capacity, in, frames);
  const bool ok = got >= 0 && av_audio_fifo_write(fifo_, reinterpret_cast<void**>(planes), got) == got;
  av_freep(&planes[0]);
  av_freep(&planes);
  return ok;
}

bool WindowsMediaAudio::CodeWholeFrames(bool last, const PacketOut& out) {
  const int length = codec_->frame_size > 0 ? codec_->frame_size : kDefaultFrameSamples;
  // Full frames only, unless last, when a final short frame is taken too and padded with silence.
  while (av_audio_fifo_size(fifo_) >= length || (last && av_audio_fifo_size(fifo_) > 0)) {
    // av_frame_get_buffer needs a frame without buffers, so each round releases the previous ones
    // and takes fresh ones.
    av_frame_unref(frame_);
    frame_->nb_samples = length;
    frame_->format = codec_->sample_fmt;
    frame_->sample_rate = codec_->sample_rate;
    if (av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout) < 0 || av_frame_get_buffer(frame_, 0) < 0)
      return false;
    const int got = av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame_->data), length);
    if (got < 0) return false;
    if (got < length)
      av_samples_set_silence(frame_->data, got, length - got, codec_->ch_layout.nb_channels, codec_->sample_fmt);
    frame_->pts = coded_;
    coded_ += length;
    // Packets are taken after every frame, so output never piles up inside the encoder.
    if (avcodec_send_frame(codec_, frame_) < 0 || !Drain(out)) return false;
  }
  return true;
}

bool WindowsMediaAudio::Finish(const PacketOut& out) {
  // What the resampler still holds belongs to the end of the sound.
  uint8_t** planes = nullptr;
  // With no new input, this gives how many samples the resampler still holds.
  const int rest = swr_get_out_samples(resampler_, 0);
  if (rest > 0) {
    if (av_samples_alloc_array_and_samples(&planes, nullptr, codec_->ch_layout.nb_channels, rest, codec_->sample_fmt,
                                           0) < 0)
      return false;
    // A null input makes swr_convert flush what it holds.
    const int got = swr_convert(resampler_, planes, rest, nullptr, 0);
    const bool ok = got >= 0 && av_audio_fifo_write(fifo_, reinterpret_cast<void**>(planes), got) == got;
    av_freep(&planes[0]);
    av_freep(&planes);
    if (!ok) return false;
  }
  // The padded last frame goes in before the null frame that puts the encoder into draining, and
  // Drain then reads until end of stream.
  if (!CodeWholeFrames(true, out) || avcodec_send_frame(codec_, nullptr) < 0) return false;
  return Drain(out);
}

bool WindowsMediaAudio::Drain(const PacketOut& out) {
  for (;;) {
    const int code = avcodec_receive_packet(codec_, packet_);
    // EAGAIN means the encoder wants more input and EOF that draining is over; both end this call
    // without error.
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
    if (code < 0) return false;
    const bool ok = out(packet_);
    // The packet is unreferenced once out returns, so out must not keep it.
    av_packet_unref(packet_);
    if (!ok) return false;
  }
}

}  // namespace tovik
