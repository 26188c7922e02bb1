#include "media/multi_video_object.h"

#include <algorithm>
#include <cstring>

#include "base/frame_layout.h"
#include "platform/messages/messages.h"

namespace {

using tovik::StreamReadResult;

constexpr int64_t kTicksPerSecond = tovik::kTicksPerSecond;
// Time per frame when neither the stream nor the caller tells the rate (25 frames/s).
constexpr int64_t kDefaultTimePerFrame = 400000;
// Reads of a frame that keep failing before the surface's last picture stands in.
constexpr int kFrameReadAttempts = 4;
constexpr int32_t kDoubledTrackRate = 22050;

// floor(numerator / denominator) for a positive denominator.
int64_t FloorDivide(__int128 numerator, __int128 denominator) {
  __int128 quotient = numerator / denominator;
  if (numerator % denominator != 0 && numerator < 0) --quotient;
  return static_cast<int64_t>(quotient);
}

}  // namespace

TOrvoMultiVideoObject::TOrvoMultiVideoObject() = default;

TOrvoMultiVideoObject::~TOrvoMultiVideoObject() {
  if (bOpen) Close();
}

const char* TOrvoMultiVideoObject::ReaderName() const { return "media-stream reader (FFmpeg)"; }

bool TOrvoMultiVideoObject::IsOpen() { return bOpen != 0; }

int64_t TOrvoMultiVideoObject::FrameTime(int64_t index) const {
  // index * 10^7 * den / num, rounded to the nearest tick.
  const __int128 twice = static_cast<__int128>(2) * index * kTicksPerSecond * ExactRate.nDenominator +
                         ExactRate.nNumerator;
  return FloorDivide(twice, static_cast<__int128>(2) * ExactRate.nNumerator);
}

int64_t TOrvoMultiVideoObject::FramesBefore(int64_t end) const {
  // The number of k with FrameTime(k) < end: ceil(end * num / (10^7 * den)).
  const __int128 numerator = static_cast<__int128>(end) * ExactRate.nNumerator;
  const __int128 denominator = static_cast<__int128>(kTicksPerSecond) * ExactRate.nDenominator;
  return -FloorDivide(-numerator, denominator);
}

bool TOrvoMultiVideoObject::Open(const char* path) {
  if (bOpen) Close();
  nStatus = tovik::kStatusOk;
  bAudio = 0;
  if (!path) {
    nStatus = tovik::kStatusCannotOpen;
    return false;
  }
  auto stream = std::make_unique<tovik::MediaStream>();
  if (!stream->Open(path)) {
    nStatus = stream->FileReadable() ? tovik::kStatusNoVideo : tovik::kStatusCannotOpen;
    ShowInformation(FormatMessage("%s: %s", path, stream->LastError().c_str()));
    return false;
  }
  if (!stream->Seekable() &&
      !AskYesNo("File indicates it does not support seeking, try anyway?", "open file warning")) {
    nStatus = tovik::kStatusCannotOpen;
    return false;
  }

  // The stream's own rate; else one handed over before Open (an AVI reopened
  // here); else 25 frames/s.
  const tovik::MediaRate rate = stream->FrameRate();
  if (rate.Known()) {
    ExactRate = {rate.num, rate.den};
  } else if (dFrameRate > 0.0) {
    ExactRate = tovik::RationalFrameRate(dFrameRate);
  } else {
    ExactRate = {kTicksPerSecond / kDefaultTimePerFrame, 1};
  }
  nTimePerFrame = FrameTime(1);
  stream->SetTimePerFrame(nTimePerFrame);
  dFramesPerSecond = static_cast<double>(ExactRate.nNumerator) / static_cast<double>(ExactRate.nDenominator);
  nDuration = stream->Duration();
  nLastFrame = static_cast<int32_t>(std::clamp<int64_t>(FramesBefore(nDuration) - 1, -1, INT32_MAX));

  if (!StoreFileName(path)) return false;
  pStream = std::move(stream);
  bOpen = 1;

  // Sound: a track the stream cannot deliver leaves the source without sound.
  if (pStream->HasAudio()) {
    const tovik::PcmFormat& format = pStream->AudioFormat();
    nTrackRate = format.sampleRate;
    dTicksPerSample = static_cast<double>(kTicksPerSecond) / nTrackRate;
    nAudioSamples = pStream->StatedAudioLength();
    // ceil(R * den / num): the largest block the per-frame rule can give.
    nSamplesPerFrame = static_cast<int32_t>(
        -FloorDivide(-static_cast<__int128>(nTrackRate) * ExactRate.nDenominator, ExactRate.nNumerator));
    nBlockAlign = format.BlockAlign();
    if (nSamplesPerFrame > 0 && ReadBuffer.Allocate(nSamplesPerFrame * nBlockAlign)) bAudio = 1;
  }
  return true;
}

StreamReadResult TOrvoMultiVideoObject::ReadFrame(int64_t index) { return pStream->ReadFrame(FrameTime(index)); }

bool TOrvoMultiVideoObject::Prepare() {
  if (!bOpen) return false;
  nStatus = tovik::kStatusOk;
  if (bPrepared) return true;

  // The last frame that can be read: from the decoded end of the pictures
  // (or the stated length) downwards. A frame counts when it starts at least
  // half a frame before the end; timestamps wobble by a tick or more.
  const int64_t end = pStream->FindVideoEnd();
  int64_t last = end >= 0 ? FramesBefore(end - nTimePerFrame / 2) - 1 : nLastFrame;
  last = std::min<int64_t>(last, INT32_MAX - 1);
  StreamReadResult result = StreamReadResult::Failed;
  // An end read from stamped packets names a picture that is there; reading
  // it now would decode a key frame interval just to confirm it.
  if (last >= 0 && pStream->VideoEndFromPackets()) result = StreamReadResult::Ready;
  for (; last >= 0 && result != StreamReadResult::Ready; --last) {
    result = ReadFrame(last);
    if (result == StreamReadResult::Ready || result == StreamReadResult::Stuck) break;
  }
  if (result != StreamReadResult::Ready) {
    Close();
    nStatus = tovik::kStatusNoVideo;
    return false;
  }
  nLastFrame = static_cast<int32_t>(last);
  nWidth = pStream->Width();
  nHeight = pStream->Height();
  dFrameRate = dFramesPerSecond;
  const tovik::MediaRate aspect = pStream->SampleAspect();
  dSampleAspect = aspect.Known() ? aspect.Value() : 1.0;
  // A stream that does not state its field order shows it in its pictures'
  // flags; the first picture stands for the rest.
  nFieldOrder = pStream->FieldOrder();
  if (!nFieldOrder && ReadFrame(0) == StreamReadResult::Ready) nFieldOrder = pStream->FieldOrder();
  nRotation = pStream->Rotation();
  if (pStream->RotationUnusual())
    ShowWarning(FormatMessage("%s: the file asks for a turn that is not a multiple of 90 degrees; it is ignored.",
                              Path()));
  nFrameCount = last + 1;
  // Pictures stop well before the length the stream's header states (more
  // than half a second and 5 % of it: a long last picture of a variable-rate
  // file is not a cut): the file was cut, a copy or download that did not finish.
  const int64_t stated = FramesBefore(nDuration);
  const int64_t missing = stated - nFrameCount;
  if (pStream->DurationStated() && missing > FramesBefore(kTicksPerSecond / 2) && missing * 20 > stated)
    nStatedFrameCount = stated;
  VideoCodecName = pStream->VideoCodecName();
  nDurationMs = std::max<int64_t>(1, (FrameTime(nFrameCount) + 5000) / 10000);

  if (bAudio) {
    const int64_t audioEnd = pStream->FindAudioEnd();
    if (audioEnd <= 0) {
      bAudio = 0;
    } else {
      nAudioSamples = audioEnd;
      nDeliveredRate = nTrackRate == kDoubledTrackRate ? 2 * kDoubledTrackRate : nTrackRate;
      nOutBlockBytes = nSamplesPerFrame * (nTrackRate == kDoubledTrackRate ? 8 : 4);
    }
  }
  if (bAudio) {
    // What GetAudio delivers: 16-bit stereo at the delivered rate.
    nBytesPerSample = 2;
    nChannels = 2;
    nSampleRate = nDeliveredRate;
    AudioCodecName = pStream->AudioCodecName();
    nTrackSampleRate = nTrackRate;
    nTrackChannels = pStream->StoredAudioChannels();
  } else {
    nStatus = tovik::kStatusNoAudio;
  }
  bPrepared = 1;
  return true;
}

bool TOrvoMultiVideoObject::Close() {
  pStream.reset();
  ReadBuffer.Release();
  bAudio = 0;
  nAudioSamples = 0;
  nLastFrame = 0;
  return TOrvoVideoObject::Close();
}

bool TOrvoMultiVideoObject::ReadShown(uint32_t index) {
  if (!bPrepared || nFrameCount <= 0) return false;
  const int64_t frame = std::min<int64_t>(index, nFrameCount - 1);
  // A frame that keeps failing to decode is replaced by the surface's last picture.
  for (int attempt = 0; attempt < kFrameReadAttempts; ++attempt) {
    const StreamReadResult result = ReadFrame(frame);
    if (result == StreamReadResult::Ready) break;
    if (result != StreamReadResult::Failed) return false;
  }
  return true;
}

bool TOrvoMultiVideoObject::GetPlanes(uint32_t index, tovik::PlanarPicture& picture) {
  // A flipped picture needs the 32-bit path's row order.
  return !bFlip && ReadShown(index) && pStream->ShownPlanes(picture);
}

bool TOrvoMultiVideoObject::GetFrame(uint32_t index, _bufferPtr<char>& buffer, int32_t& stride) {
  if (!ReadShown(index)) return false;
  stride = tovik::FrameStride(nWidth);
  // Converted straight into the frame: bottom row first, or top row first when flipped.
  const int64_t bytes = tovik::FrameBytes(nWidth, nHeight);
  if (!buffer.EnsureSize(static_cast<int32_t>(bytes))) return false;
  auto* rows = reinterpret_cast<uint8_t*>(buffer.Data());
  if (bFlip) return pStream->CopyPicture(rows, stride);
  return pStream->CopyPicture(rows + static_cast<ptrdiff_t>(nHeight - 1) * stride, -static_cast<ptrdiff_t>(stride));
}

bool TOrvoMultiVideoObject::GetAudio(uint32_t index, _bufferPtr<char>& buffer, int32_t& bytes, int32_t& samples) {
  bytes = 0;
  samples = 0;
  if (!bPrepared || !bAudio || index >= nFrameCount) return false;
  const tovik::Rational rate = ExactRate;
  const int64_t first = tovik::SampleOfFrame(index, nTrackRate, rate);
  const int64_t next = tovik::SampleOfFrame(static_cast<int64_t>(index) + 1, nTrackRate, rate);
  if (first >= nAudioSamples) return false;
  // The last block of a track that ends inside a frame is shorter.
  const int32_t count = static_cast<int32_t>(std::min(next, nAudioSamples) - first);
  if (count <= 0 || !ReadBuffer.EnsureSize(count * nBlockAlign)) return false;
  int32_t got = 0;
  if (pStream->ReadAudio(first, count, ReadBuffer.Data(), got) != StreamReadResult::Ready || got <= 0) return false;

  const int32_t repeat = nTrackRate == kDoubledTrackRate ? 2 : 1;
  const int32_t outBytes = got * repeat * 4;
  if (!buffer.EnsureSize(outBytes)) return false;
  const tovik::PcmFormat& format = pStream->AudioFormat();
  if (repeat == 1 && format.channels == 2 && format.bitsPerSample == 16)
    std::memcpy(buffer.Data(), ReadBuffer.Data(), static_cast<size_t>(outBytes));
  else
    ConvertBlock(ReadBuffer.Data(), got, reinterpret_cast<int16_t*>(buffer.Data()));
  bytes = outBytes;
  samples = outBytes / 4;
  return true;
}

void TOrvoMultiVideoObject::ConvertBlock(const unsigned char* in, int32_t count, int16_t* out) const {
  // 8-bit samples are unsigned around 128; mono fills both channels; a
  // 22 050 Hz track writes every sample frame twice.
  const tovik::PcmFormat& format = pStream->AudioFormat();
  const int32_t bytesPerSample = format.bitsPerSample / 8;
  const int32_t repeat = nTrackRate == kDoubledTrackRate ? 2 : 1;
  auto sampleAt = [&](const unsigned char* at) -> int16_t {
    if (bytesPerSample == 1) return static_cast<int16_t>((at[0] - 128) * 256);
    return static_cast<int16_t>(at[0] | (at[1] << 8));
  };
  for (int32_t i = 0; i < count; ++i, in += nBlockAlign) {
    const int16_t left = sampleAt(in);
    const int16_t right = format.channels > 1 ? sampleAt(in + bytesPerSample) : left;
    for (int32_t copy = 0; copy < repeat; ++copy) {
      *out++ = left;
      *out++ = right;
    }
  }
}
