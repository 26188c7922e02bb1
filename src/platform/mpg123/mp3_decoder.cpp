#include "platform/mpg123/mp3_decoder.h"

#include <mpg123.h>
#include <sys/types.h>

#include <mutex>

namespace tovik {

namespace {

ssize_t ReadCallback(void* source, void* data, size_t count) {
  return static_cast<ssize_t>(static_cast<Mp3ByteSource*>(source)->Read(data, count));
}

off_t SeekCallback(void* source, off_t offset, int whence) {
  return static_cast<off_t>(static_cast<Mp3ByteSource*>(source)->Seek(offset, whence));
}

void InitialiseLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

}  // namespace

Mp3Decoder::~Mp3Decoder() {
  if (handle_) {
    mpg123_close(handle_);
    mpg123_delete(handle_);
  }
}

bool Mp3Decoder::Open(Mp3ByteSource* source) {
  InitialiseLibrary();
  int error = 0;
  handle_ = mpg123_new(nullptr, &error);
  if (!handle_) return false;
  mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  if (mpg123_replace_reader_handle(handle_, ReadCallback, SeekCallback, nullptr) != MPG123_OK ||
      mpg123_open_handle(handle_, source) != MPG123_OK)
    return false;
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels <= 0) return false;
  // Always 16-bit, at the stream's own rate and channel count.
  mpg123_format_none(handle_);
  if (mpg123_format(handle_, rate, channels, MPG123_ENC_SIGNED_16) != MPG123_OK) return false;
  // Scanning the whole stream gives the exact length and accurate seeks.
  if (mpg123_scan(handle_) != MPG123_OK) return false;
  const off_t length = mpg123_length(handle_);
  if (length <= 0) return false;
  rate_ = static_cast<int32_t>(rate);
  channels_ = channels;
  length_ = length;
  position_ = 0;
  seeks_ = 0;
  return mpg123_seek(handle_, 0, SEEK_SET) == 0;
}

bool Mp3Decoder::Seek(int64_t sampleFrame) {
  if (!handle_ || sampleFrame < 0) return false;
  ++seeks_;
  const off_t reached = mpg123_seek(handle_, static_cast<off_t>(sampleFrame), SEEK_SET);
  if (reached < 0) return false;
  position_ = reached;
  return reached == sampleFrame;
}

int64_t Mp3Decoder::Read(int16_t* out, int64_t frames) {
  if (!handle_ || frames <= 0) return 0;
  const size_t frameBytes = static_cast<size_t>(channels_) * 2;
  size_t total = 0;
  const size_t wanted = static_cast<size_t>(frames) * frameBytes;
  auto* bytes = reinterpret_cast<unsigned char*>(out);
  while (total < wanted) {
    size_t done = 0;
    const int result = mpg123_read(handle_, bytes + total, wanted - total, &done);
    total += done;
    if (result == MPG123_NEW_FORMAT) continue;
    if (result != MPG123_OK || done == 0) break;
  }
  position_ += static_cast<int64_t>(total / frameBytes);
  return static_cast<int64_t>(total / frameBytes);
}

}  // namespace tovik
