#pragma once
// The video compressors an AVI file can carry, over libavcodec's encoders:
// one table of ours (handler code, description, encoder, picture format), and
// a compressor that takes frames in the frame layout (32-bit, rows bottom-up)
// and returns one compressed chunk per frame, with no frame held back.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/planar_picture.h"
#include "platform/ffmpeg/quantiser_control.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace tovik {

struct VideoCompressorInfo {
  uint32_t fccHandler;
  const char* szName;         // as --codec takes it
  const char* szDescription;  // as lists show it
  bool bTwoPass;              // libavcodec keeps first-pass statistics for it
  bool bLossless;
};

// The compressor's options: rate, key frames and the pass. Stored whole as the
// compressor's settings block; the handler code in it names its compressor.
struct CompressorOptions {
  uint32_t fccHandler = 0;
  int32_t nRateMode = 0;  // 0: bit rate, 1: constant quantiser
  int32_t nBitrateKbps = 1800;
  int32_t nQuantiser = 4;
  int32_t nKeyInterval = 15;
  int32_t nPassRole = 0;  // 0: one pass, 1: first of two, 2: second of two
};

enum PassRole : int32_t { kSinglePass = 0, kFirstPass = 1, kSecondPass = 2 };

// The compressors this build's libavcodec offers, in table order.
std::vector<VideoCompressorInfo> InstalledVideoCompressors();
const VideoCompressorInfo* FindVideoCompressor(uint32_t fccHandler);
const VideoCompressorInfo* FindVideoCompressorNamed(const std::string& name);
// The options a compressor starts from at a given bit rate.
CompressorOptions DefaultCompressorOptions(uint32_t fccHandler, int32_t bitrateKbps);
// Why the compressor cannot take these frames or options, or "" when it can.
std::string CompressorRefusal(const VideoCompressorInfo& info, int32_t width, int32_t height, double frameRate,
                              const CompressorOptions& options);

class VideoCompressor {
 public:
  VideoCompressor() = default;
  ~VideoCompressor() { Close(); }
  VideoCompressor(const VideoCompressor&) = delete;
  VideoCompressor& operator=(const VideoCompressor&) = delete;

  // statsPath: where two-pass statistics are written (first pass) or read.
  bool Open(const VideoCompressorInfo& info, int32_t width, int32_t height, double frameRate,
            const CompressorOptions& options, const std::string& statsPath);
  // One frame in; its chunk out (possibly empty when the encoder dropped it).
  bool Compress(const uint8_t* pixels, int32_t stride, std::vector<uint8_t>& chunk, bool& keyFrame);
  // The encoder codes studio-range 4:2:0 itself: it takes a source's planes
  // as they are (CompressPlanes), without the round trip through 32 bits.
  bool TakesPlanes() const;
  bool CompressPlanes(const PlanarPicture& planes, std::vector<uint8_t>& chunk, bool& keyFrame);
  // The next frame becomes a key frame (a new volume starts with one).
  void ForceKeyFrame() { forceKeyFrame_ = true; }
  // The stream format ('strf'): a bitmap header and the codec's extra data.
  std::vector<uint8_t> StreamFormat() const;
  uint32_t Handler() const { return info_.fccHandler; }
  // Ends the pass: a first pass writes its statistics. False when that fails.
  bool Close();
  const std::string& Error() const { return error_; }

 private:
  bool OpenCodec(double frameRate, const CompressorOptions& options, const std::string& statsPath);
  bool SendFrame(std::vector<uint8_t>& chunk, bool& keyFrame);
  bool ReceivePacket(std::vector<uint8_t>& chunk, bool& keyFrame);
  void CompressUncompressed(const uint8_t* pixels, int32_t stride, std::vector<uint8_t>& chunk);
  bool Fail(const std::string& why);

  VideoCompressorInfo info_{};
  int32_t width_ = 0, height_ = 0;
  int64_t framesIn_ = 0;
  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
  std::string statsPath_;
  std::string statistics_;  // first pass
  bool firstPass_ = false;
  std::optional<QuantiserControl> quantiserControl_;  // libxvid
  bool ownPasses_ = false;  // two passes by quantiserControl_, with our own statistics
  bool forceKeyFrame_ = false;
  bool open_ = false;
  std::string error_;
};

}  // namespace tovik
