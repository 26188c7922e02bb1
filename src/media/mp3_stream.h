#pragma once
// TOrvoMP3Stream: one AVI sound track presented to the MP3 decoder as a byte
// stream of known length (its chunks joined).
#include <cstdint>

#include "platform/avifile/avi_file.h"
#include "platform/mpg123/mp3_decoder.h"

class TOrvoMP3Stream : public tovik::Mp3ByteSource {
 public:
  TOrvoMP3Stream(tovik::AviFile& file, int32_t stream);
  int64_t Read(void* data, size_t count) override;
  int64_t Seek(int64_t offset, int whence) override;

  int64_t nPosition = 0;  // bytes from the track's first byte
  int64_t nLength = 0;
  int32_t nStream = -1;

 private:
  tovik::AviFile& file_;
};
