#include "platform/avifile/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tovik {

FileByteSource::~FileByteSource() {
  if (descriptor_ >= 0) close(descriptor_);
}

bool FileByteSource::Open(const std::string& path) {
  descriptor_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor_ < 0) return false;
  struct stat status {};
  if (fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  size_ = static_cast<uint64_t>(status.st_size);
  return true;
}

bool FileByteSource::ReadAt(uint64_t offset, void* data, size_t count) {
  if (descriptor_ < 0 || offset > size_ || count > size_ - offset) return false;
  auto* to = static_cast<uint8_t*>(data);
  while (count > 0) {
    const ssize_t got = pread(descriptor_, to, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    offset += static_cast<uint64_t>(got);
    count -= static_cast<size_t>(got);
  }
  return true;
}

bool MemoryByteSource::ReadAt(uint64_t offset, void* data, size_t count) {
  if (offset > data_.size() || count > data_.size() - offset) return false;
  if (count) std::memcpy(data, data_.data() + offset, count);
  return true;
}

}  // namespace tovik
