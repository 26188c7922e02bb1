#include "media/avi_object.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/field_order.h"
#include "base/frame_layout.h"
#include "media/frame_rate.h"
#include "media/mp3_stream.h"
#include "platform/avifile/avi_file.h"
#include "platform/ffmpeg/avi_frame_decoder.h"
#include "platform/mpg123/mp3_decoder.h"

namespace {

constexpr uint32_t kMaxSampleRate = 384000;

// Stream time of sample in milliseconds (whole, rounded down).
int64_t SampleToMs(const tovik::AviStream& stream, uint64_t sample) {
  if (stream.header.dwRate == 0) return 0;
  return static_cast<int64_t>(static_cast<unsigned __int128>(sample) * stream.header.dwScale * 1000 /
                              stream.header.dwRate);
}

int32_t ClampToInt32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, INT32_MAX)); }

}  // namespace

TOrvoAVIObject::TOrvoAVIObject() = default;

TOrvoAVIObject::~TOrvoAVIObject() { Close(); }

bool TOrvoAVIObject::Open(const char* path) {
  if (bOpen) Close();
  nStatus = tovik::kStatusOk;
  auto file = std::make_unique<tovik::AviFile>();
  if (!path || !file->Open(path) || !StoreFileName(path)) {
    nStatus = tovik::kStatusCannotOpen;
    return false;
  }
  file_ = std::move(file);
  bOpen = 1;
  return true;
}

bool TOrvoAVIObject::OpenVideo(int32_t stream) {
  const tovik::AviStream& s = file_->Stream(static_cast<size_t>(stream));
  tovik::BitmapInfo bitmap;
  if (s.Rate() <= 0.0 || s.chunks.empty() || !tovik::ParseBitmapInfo(s.format, bitmap)) return false;
  tovik::AviVideoFormat format;
  format.fccHandler = s.header.fccHandler;
  format.biCompression = bitmap.biCompression;
  format.biWidth = bitmap.biWidth;
  format.biHeight = bitmap.biHeight;
  format.biBitCount = bitmap.biBitCount;
  format.extra = bitmap.extra;
  std::vector<tovik::AviFrameInfo> frames;
  frames.reserve(s.chunks.size());
  for (const tovik::AviChunk& chunk : s.chunks) frames.push_back({chunk.nSize, chunk.bKeyFrame});
  auto decoder = std::make_unique<tovik::AviFrameDecoder>();
  tovik::AviFile* file = file_.get();
  const size_t number = static_cast<size_t>(stream);
  if (!decoder->Open(format, std::move(frames), s.bKeyFramesKnown,
                     [file, number](uint32_t index, std::vector<uint8_t>& data) {
                       return file->ReadChunk(number, index, data);
                     }) ||
      !tovik::IsValidFrameSize(decoder->Width(), decoder->Height()))
    return false;
  decoder_ = std::move(decoder);
  nVideoStream = stream;
  // The exact rate: 30000/1001 is 29.97, not 29.
  dFrameRate = s.Rate();
  nWidth = decoder_->Width();
  nHeight = decoder_->Height();
  VideoCodecName = decoder_->CodecName();
  // The codec tells on its first picture how the pictures were shot and the
  // pixel shape (DV: bottom field first, 4:3 or 16:9); a codec that says
  // nothing is taken as progressive.
  nFieldOrder = tovik::kFieldOrderProgressive;
  if (decoder_->Decode(0, nullptr)) {
    if (decoder_->FieldOrder()) nFieldOrder = decoder_->FieldOrder();
    if (decoder_->SampleAspect() > 0.0) dSampleAspect = decoder_->SampleAspect();
  }
  return true;
}

bool TOrvoAVIObject::OpenAudio(int32_t stream) {
  const tovik::AviStream& s = file_->Stream(static_cast<size_t>(stream));
  tovik::WaveFormat wave;
  if (!tovik::ParseWaveFormat(s.format, wave) || wave.nChannels == 0 || wave.nSamplesPerSec == 0 ||
      wave.nSamplesPerSec > kMaxSampleRate)
    return false;
  if (wave.wFormatTag == tovik::kWaveFormatPcm) {
    // 8- and 16-bit PCM only; other widths are left to the media-stream source.
    if (wave.wBitsPerSample != 8 && wave.wBitsPerSample != 16) return false;
    const int32_t frameBytes = wave.nChannels * wave.wBitsPerSample / 8;
    if (wave.nBlockAlign != 0 && wave.nBlockAlign != frameBytes) return false;
    sampleFrameBytes_ = frameBytes;
    audioSamples_ = static_cast<int64_t>(s.TotalBytes() / static_cast<uint64_t>(frameBytes));
    nSampleRate = static_cast<int32_t>(wave.nSamplesPerSec);
    nChannels = wave.nChannels;
    nBytesPerSample = wave.wBitsPerSample / 8;
    AudioCodecName = wave.wBitsPerSample == 8 ? "PCM, 8-bit" : "PCM, 16-bit";
  } else if (wave.wFormatTag == tovik::kWaveFormatMpegLayer3) {
    auto reader = std::make_unique<TOrvoMP3Stream>(*file_, stream);
    auto decoder = std::make_unique<tovik::Mp3Decoder>();
    if (!decoder->Open(reader.get())) return false;
    pMP3Stream = reader.release();
    pDecoder = std::move(decoder);
    sampleFrameBytes_ = 2 * pDecoder->Channels();
    audioSamples_ = pDecoder->Length();
    nSampleRate = pDecoder->SampleRate();
    nChannels = pDecoder->Channels();
    nBytesPerSample = 2;
    AudioCodecName = "MP3 (MPEG audio layer 3)";
  } else {
    return false;
  }
  wave_ = wave;
  nAudioStream = stream;
  nTrackSampleRate = nSampleRate;
  nTrackChannels = nChannels;
  nLastAudioFrame = -1;
  return true;
}

bool TOrvoAVIObject::Prepare() {
  if (!bOpen) return false;
  nStatus = tovik::kStatusOk;
  if (bPrepared) return true;
  int64_t startMs = INT64_MAX;
  int64_t endMs = 0;
  for (size_t i = 0; i < file_->StreamCount(); ++i) {
    const tovik::AviStream& s = file_->Stream(i);
    if (s.header.dwRate != 0) {
      startMs = std::min(startMs, SampleToMs(s, s.header.dwStart));
      endMs = std::max(endMs, SampleToMs(s, s.header.dwStart + s.Length()));
    }
    if (s.IsVideo() && nVideoStream < 0) OpenVideo(static_cast<int32_t>(i));
    if (s.IsAudio() && nAudioStream < 0) OpenAudio(static_cast<int32_t>(i));
  }
  if (startMs > endMs) startMs = endMs;
  nStartMs = ClampToInt32(startMs);
  nEndMs = ClampToInt32(endMs);
  nDurationMs = std::max<int64_t>(1, endMs - startMs);
  if (nVideoStream < 0) {
    nStatus = tovik::kStatusNoVideo;
    return false;
  }
  const tovik::AviStream& video = file_->Stream(static_cast<size_t>(nVideoStream));
  nFrameMs = ClampToInt32(SampleToMs(video, 1));
  // Only frames the video stream holds: a longer sound track adds none.
  nFrameCount = static_cast<int64_t>(video.chunks.size());
  if (file_->CutShort() && video.header.dwLength > nFrameCount) nStatedFrameCount = video.header.dwLength;
  if (nAudioStream >= 0) {
    const tovik::AviStream& audio = file_->Stream(static_cast<size_t>(nAudioStream));
    // Where the video's first frame falls in the track, in track samples.
    const int64_t videoStart = tovik::SampleOfFrame(video.header.dwStart, nSampleRate,
                                                    {video.header.dwRate, video.header.dwScale});
    const int64_t audioStart =
        audio.header.dwRate == 0
            ? 0
            : tovik::SampleOfFrame(audio.header.dwStart, nSampleRate, {audio.header.dwRate, audio.header.dwScale});
    audioStartShift_ = videoStart - audioStart;
  }
  bPrepared = 1;
  if (nAudioStream < 0) nStatus = tovik::kStatusNoAudio;
  return true;
}

bool TOrvoAVIObject::Close() {
  pDecoder.reset();
  delete pMP3Stream;
  pMP3Stream = nullptr;
  decoder_.reset();
  file_.reset();
  nStartMs = nEndMs = nFrameMs = 0;
  nAudioStream = nVideoStream = -1;
  nLastAudioFrame = -1;
  audioSamples_ = audioStartShift_ = 0;
  sampleFrameBytes_ = 0;
  wave_ = {};
  nBytesPerSample = nChannels = 0;
  return TOrvoVideoObject::Close();
}

bool TOrvoAVIObject::IsOpen() { return bOpen != 0; }

bool TOrvoAVIObject::GetFrame(uint32_t index, _bufferPtr<char>& buffer, int32_t& stride) {
  if (!bPrepared || !decoder_ || index >= nFrameCount) return false;
  stride = tovik::FrameStride(nWidth);
  if (!buffer.EnsureSize(static_cast<int32_t>(tovik::FrameBytes(nWidth, nHeight)))) return false;
  return decoder_->Decode(index, reinterpret_cast<uint8_t*>(buffer.Data()));
}

bool TOrvoAVIObject::GetPlanes(uint32_t index, tovik::PlanarPicture& picture) {
  if (!bPrepared || !decoder_ || index >= nFrameCount || !tovik::IsInterlacedFieldOrder(nFieldOrder)) return false;
  return decoder_->DecodePlanes(index, picture);
}

int64_t TOrvoAVIObject::AudioSampleOfFrame(int64_t index) const {
  const tovik::AviStream& video = file_->Stream(static_cast<size_t>(nVideoStream));
  const tovik::Rational rate{video.header.dwRate, video.header.dwScale};
  return tovik::SampleOfFrame(index, nSampleRate, rate) + audioStartShift_;
}

bool TOrvoAVIObject::GetAudio(uint32_t index, _bufferPtr<char>& buffer, int32_t& bytes, int32_t& samples) {
  if (!bPrepared || nAudioStream < 0 || index >= nFrameCount) return false;
  const int64_t first = AudioSampleOfFrame(index);
  const int64_t end = AudioSampleOfFrame(static_cast<int64_t>(index) + 1);
  // Past the end of the track there is no sound; the encoders fill silence.
  if (first >= audioSamples_ || end <= first) return false;
  const int64_t count = end - first;
  if (count * sampleFrameBytes_ > INT32_MAX || !buffer.EnsureSize(static_cast<int32_t>(count * sampleFrameBytes_)))
    return false;
  auto* out = reinterpret_cast<uint8_t*>(buffer.Data());
  // Silence where the frame reaches before the track's start or past its end.
  std::memset(out, pDecoder || nBytesPerSample == 2 ? 0 : 0x80, static_cast<size_t>(count * sampleFrameBytes_));
  const int64_t from = std::max<int64_t>(first, 0);
  const int64_t to = std::min(end, audioSamples_);
  if (to > from) {
    uint8_t* target = out + (from - first) * sampleFrameBytes_;
    if (!(pDecoder ? ReadLayer3(from, to - from, target) : ReadPcm(from, to - from, target))) return false;
  }
  nLastAudioFrame = static_cast<int32_t>(index);
  bytes = static_cast<int32_t>(count * sampleFrameBytes_);
  samples = static_cast<int32_t>(count);
  return true;
}

bool TOrvoAVIObject::ReadPcm(int64_t first, int64_t count, uint8_t* out) {
  const size_t wanted = static_cast<size_t>(count * sampleFrameBytes_);
  return file_->ReadBytes(static_cast<size_t>(nAudioStream), static_cast<uint64_t>(first * sampleFrameBytes_), out,
                          wanted) == wanted;
}

bool TOrvoAVIObject::ReadLayer3(int64_t first, int64_t count, uint8_t* out) {
  // Reading on from the previous block decodes on; anything else repositions.
  if (pDecoder->Position() != first && !pDecoder->Seek(first)) return false;
  const int64_t read = pDecoder->Read(reinterpret_cast<int16_t*>(out), count);
  return read > 0;
}

const char* TOrvoAVIObject::ReaderName() const { return "AVI file reader"; }

int64_t TOrvoAVIObject::VideoPacketsDecoded() const { return decoder_ ? decoder_->PacketsDecoded() : 0; }

int64_t TOrvoAVIObject::AudioSeeks() const { return pDecoder ? pDecoder->Seeks() : 0; }
