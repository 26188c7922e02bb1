/*
 * Encodes 44.1 kHz 16-bit interleaved stereo into the sound formats of the table below through
 * libavcodec, and builds the stream's format bytes in WAVEFORMATEX layout. Open finds the table
 * entry, sets up a codec context, or none for PCM, and derives the block size and byte rate
 * written into that layout. Encode first drops the codec's start-up delay. It then copies PCM
 * bytes straight out, or queues the samples and encodes whole codec frames. Flush pads what is
 * left with silence and drains the codec, and Close frees the codec objects so Open can run again.
 * Every failure goes through Fail, which keeps the first message.
 */
#include "platform/ffmpeg/audio_encoder.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

extern "C" {
#include <libavutil/log.h>
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "platform/ffmpeg/ffmpeg_library.h"

namespace tovik {
namespace {

// A name and description as offered, plus the libavcodec encoder that writes the format.
struct FormatEntry {
  AudioFormatInfo info;
  const char* encoder;  // null: PCM, written as it comes
};

// GSM 6.10 is not offered: it codes 8 kHz sound only.
const FormatEntry kFormats[] = {
    {{"pcm", "PCM, 16-bit stereo", 0x0001, 2, 0}, nullptr},
    {{"adpcm-ms", "Microsoft ADPCM", 0x0002, 2, 0}, "adpcm_ms"},
    {{"adpcm-ima", "IMA ADPCM", 0x0011, 2, 0}, "adpcm_ima_wav"},
    {{"alaw", "A-law", 0x0006, 2, 0}, "pcm_alaw"},
    {{"mulaw", "mu-law", 0x0007, 2, 0}, "pcm_mulaw"},
    {{"mp2", "MPEG Layer II, 224 kbit/s", 0x0050, 2, 224}, "mp2"},
    {{"ac3", "AC-3, 192 kbit/s", 0x2000, 2, 192}, "ac3"},
};

// Names compare without regard to case; the first matching entry wins.
const FormatEntry* EntryNamed(const std::string& name) {
  for (const FormatEntry& e : kFormats)
    if (strcasecmp(name.c_str(), e.info.szName) == 0) return &e;
  return nullptr;
}

// PCM needs no encoder; every other entry counts only when this libavcodec build has its encoder.
bool Present(const FormatEntry& e) { return !e.encoder || avcodec_find_encoder_by_name(e.encoder); }

// Fields are little-endian in the order tag, channels, rate, bytes per second, block size, bits,
// extra size, extra. For PCM it gives 18 bytes: 1, 2, 44100, 176400, 4, 16, 0.
std::vector<uint8_t> WaveFormatBytes(uint16_t tag, uint16_t channels, uint32_t averageBytes, uint16_t blockAlign,
                                     uint16_t bits, const uint8_t* extra, int extraSize) {
  std::vector<uint8_t> f;
  auto u16 = [&](uint16_t v) {
    f.push_back(uint8_t(v));
    f.push_back(uint8_t(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(uint16_t(v));
    u16(uint16_t(v >> 16));
  };
  u16(tag);
  u16(channels);
  u32(kAviSampleRate);
  u32(averageBytes);
  u16(blockAlign);
  u16(bits);
  u16(uint16_t(extraSize));
  if (extraSize > 0) f.insert(f.end(), extra, extra + extraSize);
  return f;
}

// One stereo pair into the frame, in the codec's own sample kind.
void PutSample(AVFrame* frame, AVSampleFormat format, size_t channels, size_t i, int16_t left, int16_t right) {
  // Mono gets the mean of both sides, summed in 32 bits so (32767 + 32767) / 2 stays 32767.
  // values[1] is read only when there are two channels.
  const int16_t values[2] = {channels == 1 ? int16_t((int32_t(left) + right) / 2) : left, right};
  for (size_t c = 0; c < channels; ++c) {
    // S16 is interleaved in one plane and S16P has one plane per channel. Any other kind is planar
    // float, the only other one Open accepts, scaled so -32768 becomes -1.0.
    if (format == AV_SAMPLE_FMT_S16)
      reinterpret_cast<int16_t*>(frame->data[0])[i * channels + c] = values[c];
    else if (format == AV_SAMPLE_FMT_S16P)
      reinterpret_cast<int16_t*>(frame->data[c])[i] = values[c];
    else
      reinterpret_cast<float*>(frame->data[c])[i] = float(values[c]) / 32768.0f;
  }
}

}  // namespace

std::vector<AudioFormatInfo> InstalledAudioFormats() {
  std::vector<AudioFormatInfo> list;
  for (const FormatEntry& e : kFormats)
    if (Present(e)) list.push_back(e.info);
  return list;
}

const AudioFormatInfo* FindAudioFormatNamed(const std::string& name) {
  const FormatEntry* e = EntryNamed(name);
  return e && Present(*e) ? &e->info : nullptr;
}

// Keeping the first message stops a later generic failure from hiding the specific cause. It
// always returns false, so callers can write "return Fail(...)".
bool AudioEncoder::Fail(const std::string& why) {
  if (error_.empty()) error_ = why;
  return false;
}

bool AudioEncoder::Open(const AudioFormatInfo& format) {
  // Frees any codec of an earlier Open before this one is set up.
  Close();
  RouteFfmpegLogging();
  error_.clear();
  const FormatEntry* entry = EntryNamed(format.szName);
  if (!entry || !Present(*entry)) return Fail("This audio format is not in this build.");
  format_ = entry->info;
  open_ = true;
  if (!entry->encoder) {
    // 2 channels of 2 bytes make a 4-byte block, and 44100 × 4 = 176400 bytes per second.
    blockAlign_ = 4;
    averageBytes_ = kAviSampleRate * 4;
    waveFormat_ = WaveFormatBytes(format_.wFormatTag, 2, averageBytes_, blockAlign_, 16, nullptr, 0);
    return true;
  }
  const AVCodec* codec = avcodec_find_encoder_by_name(entry->encoder);
  context_ = avcodec_alloc_context3(codec);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!context_ || !frame_ || !packet_) return Fail("Out of memory for the audio codec.");
  context_->sample_rate = kAviSampleRate;
  av_channel_layout_default(&context_->ch_layout, format_.nChannels);
  // The first sample kind the encoder lists, or S16 when it lists none.
  context_->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  if (context_->sample_fmt != AV_SAMPLE_FMT_S16 && context_->sample_fmt != AV_SAMPLE_FMT_S16P &&
      context_->sample_fmt != AV_SAMPLE_FMT_FLTP)
    return Fail("The audio codec takes samples of a kind this program does not make.");
  context_->bit_rate = int64_t(format_.nBitrateKbps) * 1000;
  context_->time_base = AVRational{1, kAviSampleRate};
  context_->thread_count = 1;
  if (avcodec_open2(context_, codec, nullptr) < 0) return Fail("The audio codec cannot be opened.");
  // 0 means the codec takes any number of samples per frame; EncodeQueued then sends chunks of up
  // to 4096.
  frameSize_ = context_->frame_size;
  delayToDrop_ = context_->initial_padding;
  const int bits = av_get_bits_per_sample(context_->codec_id);
  // For example, mp2 at 224 kbit/s gives 224000 / 8 = 28000 bytes a second with a block of 1. A
  // codec with fixed frames, such as 1024-byte blocks of 1017 samples, gives 44100 × 1024 / 1017 =
  // 44403. A sample-by-sample codec of 8 bits gives a 2-byte block and 88200 bytes a second.
  if (format_.nBitrateKbps > 0) {
    // A compressed stream of constant rate: one stream sample per byte.
    blockAlign_ = 1;
    averageBytes_ = uint32_t(format_.nBitrateKbps) * 1000 / 8;
  } else if (frameSize_ > 0) {
    blockAlign_ = uint16_t(context_->block_align);
    averageBytes_ = uint32_t(int64_t(kAviSampleRate) * blockAlign_ / frameSize_);
  } else {
    blockAlign_ = uint16_t(format_.nChannels * bits / 8);
    averageBytes_ = uint32_t(kAviSampleRate) * blockAlign_;
  }
  if (blockAlign_ == 0) return Fail("The audio codec gives no block size.");
  waveFormat_ = WaveFormatBytes(format_.wFormatTag, uint16_t(format_.nChannels), averageBytes_, blockAlign_,
                                uint16_t(bits), context_->extradata, context_->extradata_size);
  return true;
}

// Takes packets until the codec wants more input (EAGAIN) or has finished draining (EOF). The
// packet is unreferenced each time so it can be filled again.
bool AudioEncoder::Drain(std::vector<uint8_t>& out) {
  for (;;) {
    const int result = avcodec_receive_packet(context_, packet_);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (result < 0) return Fail("The audio codec failed to encode.");
    out.insert(out.end(), packet_->data, packet_->data + packet_->size);
    av_packet_unref(packet_);
  }
}

bool AudioEncoder::EncodeQueued(bool all, std::vector<uint8_t>& out) {
  const size_t channels = size_t(format_.nChannels);
  size_t done = 0;
  // queue_ holds values, two per sample pair. With a frame size of 1152 and 3000 queued values,
  // one frame of 1152 pairs is encoded and the loop stops with 348 pairs left. With `all` set,
  // those 348 pairs make a last frame padded with 804 silent pairs.
  while (queue_.size() - done >= 2 && (all || frameSize_ == 0 || queue_.size() - done >= size_t(frameSize_) * 2)) {
    const size_t available = (queue_.size() - done) / 2;
    const size_t samples = frameSize_ ? size_t(frameSize_) : std::min<size_t>(available, 4096);
    frame_->nb_samples = int(samples);
    frame_->format = context_->sample_fmt;
    // av_frame_unref after each send clears the frame's format, layout and buffers, so all of them
    // are set again for every frame.
    if (av_channel_layout_copy(&frame_->ch_layout, &context_->ch_layout) < 0 || av_frame_get_buffer(frame_, 0) < 0)
      return Fail("Out of memory for the audio codec.");
    const size_t take = std::min(samples, available);
    for (size_t i = 0; i < samples; ++i) {
      const int16_t left = i < take ? queue_[done + 2 * i] : 0, right = i < take ? queue_[done + 2 * i + 1] : 0;
      PutSample(frame_, context_->sample_fmt, channels, i, left, right);
    }
    done += take * 2;
    const int sent = avcodec_send_frame(context_, frame_);
    av_frame_unref(frame_);
    if (sent < 0 || !Drain(out)) return Fail("The audio codec failed to encode.");
  }
  // The consumed values are erased once, after the loop, instead of shifting the queue for each
  // frame.
  queue_.erase(queue_.begin(), queue_.begin() + done);
  return true;
}

bool AudioEncoder::Encode(const int16_t* values, int32_t count, std::vector<uint8_t>& out) {
  if (!open_) return Fail("The audio codec is not open.");
  // count is in values, so an odd last value is left out.
  int32_t pairs = count / 2;
  // The codec's start-up delay: its first samples out stand for silence
  // before the sound, so as many samples in are left out.
  const int32_t dropped = int32_t(std::min<int64_t>(delayToDrop_, pairs));
  delayToDrop_ -= dropped;
  values += 2 * dropped;
  pairs -= dropped;
  if (!context_) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(values);
    // PCM leaves as the caller's bytes, 4 per pair, in the machine's byte order.
    out.insert(out.end(), bytes, bytes + size_t(pairs) * 4);
    return true;
  }
  queue_.insert(queue_.end(), values, values + 2 * size_t(pairs));
  return EncodeQueued(false, out);
}

bool AudioEncoder::Flush(std::vector<uint8_t>& out) {
  // PCM holds nothing back, so Flush only reports whether the encoder is open.
  if (!open_ || !context_) return open_;
  if (!EncodeQueued(true, out)) return false;
  // A null frame puts the codec into draining, and Drain then ends at AVERROR_EOF.
  if (avcodec_send_frame(context_, nullptr) < 0) return Fail("The audio codec failed to encode.");
  return Drain(out);
}

void AudioEncoder::Close() {
  // These calls accept null pointers and set them to null, so Close may run before Open or twice.
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  avcodec_free_context(&context_);
  queue_.clear();
  waveFormat_.clear();
  delayToDrop_ = 0;
  frameSize_ = 0;
  open_ = false;
}

}  // namespace tovik
