#include "platform/avifile/byte_source.h"

#include <cstring>

namespace tovik {

FileByteSource::~FileByteSource() {
  if (file_) std::fclose(file_);
}

bool FileByteSource::Open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return false;
  if (fseeko(file_, 0, SEEK_END) != 0) return false;
  const off_t end = ftello(file_);
  if (end < 0) return false;
  size_ = static_cast<uint64_t>(end);
  return true;
}

bool FileByteSource::ReadAt(uint64_t offset, void* data, size_t count) {
  if (!file_ || offset > size_ || count > size_ - offset) return false;
  if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  return std::fread(data, 1, count, file_) == count;
}

bool MemoryByteSource::ReadAt(uint64_t offset, void* data, size_t count) {
  if (offset > data_.size() || count > data_.size() - offset) return false;
  if (count) std::memcpy(data, data_.data() + offset, count);
  return true;
}

}  // namespace tovik
