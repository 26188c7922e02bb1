#pragma once
// The sound formats an AVI file can carry besides MP3, over libavcodec's
// encoders (PCM is written as it comes). 44.1 kHz 16-bit stereo goes in; the
// encoder queues it in its own frame size, so every sample reaches the file,
// and drops the codec's start-up delay, so the decoded sound starts on time.
#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace tovik {

constexpr int32_t kAviSampleRate = 44100;

struct AudioFormatInfo {
  const char* szName;         // as --audio takes it
  const char* szDescription;  // as lists show it
  uint16_t wFormatTag;
  int32_t nChannels;
  int32_t nBitrateKbps;  // 0 for the formats whose rate follows from the samples
};

// The formats this build can write, in table order.
std::vector<AudioFormatInfo> InstalledAudioFormats();
const AudioFormatInfo* FindAudioFormatNamed(const std::string& name);

class AudioEncoder {
 public:
  AudioEncoder() = default;
  ~AudioEncoder() { Close(); }
  AudioEncoder(const AudioEncoder&) = delete;
  AudioEncoder& operator=(const AudioEncoder&) = delete;

  bool Open(const AudioFormatInfo& format);
  // Interleaved stereo 16-bit values in; whole encoded blocks appended to out.
  bool Encode(const int16_t* values, int32_t count, std::vector<uint8_t>& out);
  // The queued rest, completed with silence, and what the codec still holds.
  bool Flush(std::vector<uint8_t>& out);
  void Close();

  // The stream's 'strf' and the header fields that follow from it.
  const std::vector<uint8_t>& StreamFormat() const { return waveFormat_; }
  uint16_t BlockAlign() const { return blockAlign_; }
  uint32_t AverageBytesPerSecond() const { return averageBytes_; }
  const std::string& Error() const { return error_; }

 private:
  bool EncodeQueued(bool all, std::vector<uint8_t>& out);
  bool Drain(std::vector<uint8_t>& out);
  bool Fail(const std::string& why);

  AudioFormatInfo format_{};
  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::vector<int16_t> queue_;  // interleaved stereo not yet encoded
  int64_t delayToDrop_ = 0;     // sample frames of start-up delay still to drop
  int32_t frameSize_ = 0;       // sample frames per codec frame; 0: any
  std::vector<uint8_t> waveFormat_;
  uint16_t blockAlign_ = 0;
  uint32_t averageBytes_ = 0;
  bool open_ = false;
  std::string error_;
};

}  // namespace tovik
