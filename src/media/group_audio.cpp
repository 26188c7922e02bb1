#include "media/group_audio.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "media/frame_rate.h"
#include "platform/ffmpeg/stereo_resampler.h"

namespace tovik {

int64_t GroupSampleAt(int64_t index, double frameRate) {
  return SampleOfFrame(index, kGroupSampleRate, RationalFrameRate(frameRate));
}

namespace {

// What a member's blocks look like and how they map onto the group's sound.
// The path tells a new member apart from a destroyed one at the same address.
struct MemberFormat {
  std::string path;
  int32_t nSampleRate = 0;
  int32_t nChannels = 0;
  int32_t nBytesPerSample = 0;
  Rational memberRate;
  Rational groupRate;
  bool operator==(const MemberFormat&) const = default;
};

bool operator==(const Rational& a, const Rational& b) {
  return a.nNumerator == b.nNumerator && a.nDenominator == b.nDenominator;
}

MemberFormat FormatOf(const TOrvoVideoObject& member, double groupRate) {
  return {member.Path(), member.nSampleRate, member.nChannels, member.nBytesPerSample,
          RationalFrameRate(member.dFrameRate), RationalFrameRate(groupRate)};
}

// One sample of any PCM width as signed 16 bits (8-bit PCM is unsigned; wider
// samples are little-endian and keep their top 16 bits).
int16_t SampleTo16(const uint8_t* p, int32_t bytesPerSample) {
  if (bytesPerSample == 1) return static_cast<int16_t>((p[0] - 128) * 256);
  return static_cast<int16_t>(p[bytesPerSample - 2] | (p[bytesPerSample - 1] << 8));
}

}  // namespace

// The continuous 44.1 kHz stereo stream made from one member's blocks.
// Positions are in 44.1 kHz samples from the member's frame 0.
class MemberAudioStream {
 public:
  bool Deliver(TOrvoVideoObject& member, int64_t localIndex, int64_t first, int64_t end, const MemberFormat& format,
               _bufferPtr<char>& buffer, int32_t& bytes, int32_t& samples) {
    if (!valid_ || !(format == format_) || first != fifoStart_) {
      if (!Restart(localIndex, format)) return false;
    }
    while (fifoStart_ + Buffered() < end && !ended_) Feed(member);
    Discard(std::min<int64_t>(first - fifoStart_, Buffered()));
    if (Buffered() == 0) {
      // Nothing of this frame's sound exists: the member has none here.
      valid_ = false;
      return false;
    }
    // A restart that rounded onto the sample after the wanted one.
    if (fifoStart_ > first) {
      fifo_.insert(fifo_.begin() + fifoRead_ * 2, static_cast<size_t>(fifoStart_ - first) * 2, 0);
      fifoStart_ = first;
    }
    const int64_t count = end - first;
    if (!buffer.EnsureSize(static_cast<int32_t>(count * 4))) return false;
    const int64_t available = std::min<int64_t>(Buffered(), count);
    std::memcpy(buffer.Data(), fifo_.data() + fifoRead_ * 2, static_cast<size_t>(available) * 4);
    // The last block of a track that ends inside the frame is filled with silence.
    std::memset(buffer.Data() + available * 4, 0, static_cast<size_t>(count - available) * 4);
    Discard(available);
    fifoStart_ = end;
    bytes = static_cast<int32_t>(count * 4);
    samples = static_cast<int32_t>(count);
    return true;
  }

 private:
  int64_t Buffered() const { return static_cast<int64_t>(fifo_.size() / 2) - fifoRead_; }

  void Discard(int64_t count) {
    if (count <= 0) return;
    fifoRead_ += count;
    fifoStart_ += count;
    if (fifoRead_ * 2 >= static_cast<int64_t>(fifo_.size()) / 2) {
      fifo_.erase(fifo_.begin(), fifo_.begin() + fifoRead_ * 2);
      fifoRead_ = 0;
    }
  }

  // Starts over at least one member frame before the wanted one, so that the
  // resampler has settled when the wanted sound begins, and on an input sample
  // that lies on the output grid, so that a jump gives what reading in order
  // would have given.
  bool Restart(int64_t localIndex, const MemberFormat& format) {
    valid_ = false;
    format_ = format;
    resampler_.Close();
    fifo_.clear();
    fifoRead_ = 0;
    ended_ = false;
    if (format.nSampleRate <= 0 || format.nChannels <= 0 || format.nBytesPerSample <= 0 || format.nBytesPerSample > 4)
      return false;
    // The sound keeps its own speed whatever the frame rates: only the sample
    // rate changes.
    const int64_t divisor = std::gcd(int64_t{format.nSampleRate}, int64_t{kGroupSampleRate});
    const int64_t inRate = format.nSampleRate / divisor;
    const int64_t outRate = kGroupSampleRate / divisor;
    if (inRate != outRate && !OpenResampler(inRate, outRate)) return false;

    const int64_t wanted = SampleOfFrame(std::max<int64_t>(0, localIndex - 1), format.nSampleRate, format.memberRate);
    // Every inRate input samples the two grids meet; further back than a
    // second is not worth it, the phase is then rounded instead.
    const int64_t start = inRate <= format.nSampleRate ? wanted / inRate * inRate : wanted;
    nextFeed_ = std::max<int64_t>(0, localIndex - 1);
    while (nextFeed_ > 0 && SampleOfFrame(nextFeed_, format.nSampleRate, format.memberRate) > start) --nextFeed_;
    skipInput_ = start - SampleOfFrame(nextFeed_, format.nSampleRate, format.memberRate);
    fifoStart_ = (2 * start * outRate + inRate) / (2 * inRate);
    valid_ = true;
    return true;
  }

  // Enough filter phases for the exact ratio, so that the output grid
  // repeats exactly every inRate input samples.
  bool OpenResampler(int64_t inRate, int64_t outRate) {
    int phaseShift = 10;
    while ((int64_t{1} << phaseShift) < outRate && phaseShift < 16) ++phaseShift;
    return resampler_.Open(inRate, outRate, phaseShift);
  }

  // Adds the next member block to the stream; at the end of the member's
  // sound the resampler is drained.
  void Feed(TOrvoVideoObject& member) {
    int32_t bytes = 0;
    int32_t samples = 0;
    const bool ok = nextFeed_ < member.nFrameCount && nextFeed_ <= UINT32_MAX &&
                    member.GetAudio(static_cast<uint32_t>(nextFeed_), block_, bytes, samples);
    const int64_t frameBytes = static_cast<int64_t>(format_.nChannels) * format_.nBytesPerSample;
    if (!ok || samples <= 0 || bytes < samples * frameBytes || block_.Count() < bytes) {
      ended_ = true;
      if (resampler_.IsOpen()) resampler_.Append(nullptr, 0, fifo_);
      return;
    }
    ++nextFeed_;
    // The first block after a restart begins on the chosen input sample.
    const int32_t skip = static_cast<int32_t>(std::min<int64_t>(skipInput_, samples));
    skipInput_ -= skip;
    samples -= skip;
    stereo_.resize(static_cast<size_t>(samples) * 2);
    const auto* in = reinterpret_cast<const uint8_t*>(block_.Data()) + skip * frameBytes;
    const int32_t rightOffset = format_.nChannels > 1 ? format_.nBytesPerSample : 0;
    for (int32_t i = 0; i < samples; ++i, in += frameBytes) {
      stereo_[2 * i] = SampleTo16(in, format_.nBytesPerSample);
      stereo_[2 * i + 1] = SampleTo16(in + rightOffset, format_.nBytesPerSample);
    }
    if (resampler_.IsOpen()) {
      resampler_.Append(stereo_.data(), samples, fifo_);
    } else {
      fifo_.insert(fifo_.end(), stereo_.begin(), stereo_.end());
    }
  }

  bool valid_ = false;
  bool ended_ = false;
  MemberFormat format_;
  StereoResampler resampler_;
  int64_t nextFeed_ = 0;
  int64_t skipInput_ = 0;
  int64_t fifoStart_ = 0;
  int64_t fifoRead_ = 0;
  std::vector<int16_t> fifo_;
  std::vector<int16_t> stereo_;
  _bufferPtr<char> block_;
};

GroupAudio::GroupAudio() = default;
GroupAudio::~GroupAudio() = default;

bool GroupAudio::Deliver(TOrvoVideoObject& member, int64_t localIndex, int64_t groupIndex, int64_t memberStart,
                         double groupRate, _bufferPtr<char>& buffer, int32_t& bytes, int32_t& samples) {
  const int64_t base = GroupSampleAt(memberStart, groupRate);
  const int64_t first = GroupSampleAt(groupIndex, groupRate) - base;
  const int64_t end = GroupSampleAt(groupIndex + 1, groupRate) - base;
  auto& stream = streams_[&member];
  if (!stream) stream = std::make_unique<MemberAudioStream>();
  return stream->Deliver(member, localIndex, first, end, FormatOf(member, groupRate), buffer, bytes, samples);
}

void GroupAudio::Forget(const TOrvoVideoObject* member) { streams_.erase(member); }

void GroupAudio::Forget() { streams_.clear(); }

}  // namespace tovik
