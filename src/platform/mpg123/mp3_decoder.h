#pragma once
// MPEG audio (Layers I to III) decoding through libmpg123, reading from a byte
// stream of our own (an AVI sound track), delivering 16-bit PCM at the
// track's rate and channel count, with its exact decoded length and
// sample-accurate seeks.
#include <cstddef>
#include <cstdint>

struct mpg123_handle_struct;

namespace tovik {

// The compressed bytes the decoder reads.
class Mp3ByteSource {
 public:
  virtual ~Mp3ByteSource() = default;
  // Copies up to count bytes from the current position; returns how many, -1 on failure.
  virtual int64_t Read(void* data, size_t count) = 0;
  // Moves the position (whence as for lseek); returns it, or -1.
  virtual int64_t Seek(int64_t offset, int whence) = 0;
};

class Mp3Decoder {
 public:
  Mp3Decoder() = default;
  ~Mp3Decoder();
  Mp3Decoder(const Mp3Decoder&) = delete;
  Mp3Decoder& operator=(const Mp3Decoder&) = delete;

  // Opens the stream (not owned; it must outlive the decoder) and measures it.
  bool Open(Mp3ByteSource* source);
  int32_t SampleRate() const { return rate_; }
  int32_t Channels() const { return channels_; }
  // Decoded sample frames in the whole stream.
  int64_t Length() const { return length_; }
  // Next sample frame Read delivers.
  int64_t Position() const { return position_; }
  bool Seek(int64_t sampleFrame);
  // Decodes up to frames sample frames into out; returns how many.
  int64_t Read(int16_t* out, int64_t frames);
  // Seeks made since Open (reading in order makes none).
  int64_t Seeks() const { return seeks_; }

 private:
  ::mpg123_handle_struct* handle_ = nullptr;
  int32_t rate_ = 0;
  int32_t channels_ = 0;
  int64_t length_ = 0;
  int64_t position_ = 0;
  int64_t seeks_ = 0;
};

}  // namespace tovik
