#include "media/mp3_stream.h"

#include <cstdio>

TOrvoMP3Stream::TOrvoMP3Stream(tovik::AviFile& file, int32_t stream)
    : nLength(static_cast<int64_t>(file.Stream(static_cast<size_t>(stream)).TotalBytes())),
      nStream(stream),
      file_(file) {}

int64_t TOrvoMP3Stream::Read(void* data, size_t count) {
  const size_t copied = file_.ReadBytes(static_cast<size_t>(nStream), static_cast<uint64_t>(nPosition),
                                        static_cast<uint8_t*>(data), count);
  nPosition += static_cast<int64_t>(copied);
  return static_cast<int64_t>(copied);
}

int64_t TOrvoMP3Stream::Seek(int64_t offset, int whence) {
  int64_t target = offset;
  if (whence == SEEK_CUR) target += nPosition;
  if (whence == SEEK_END) target += nLength;
  if (target < 0 || target > nLength) return -1;
  nPosition = target;
  return nPosition;
}
