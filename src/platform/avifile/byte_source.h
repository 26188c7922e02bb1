#pragma once
// Random-access bytes for the RIFF parser: a file on disk or a block in memory
// (the fuzzer feeds the parser from memory). Reads may come from several
// threads at once (pictures decoded ahead while the sound is read).
#include <cstdint>
#include <string>
#include <vector>

namespace tovik {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads exactly count bytes at offset; false when they are not all there.
  virtual bool ReadAt(uint64_t offset, void* data, size_t count) = 0;
};

class FileByteSource : public ByteSource {
 public:
  FileByteSource() = default;
  ~FileByteSource() override;
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;
  bool Open(const std::string& path);
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* data, size_t count) override;

 private:
  int descriptor_ = -1;
  uint64_t size_ = 0;
};

class MemoryByteSource : public ByteSource {
 public:
  MemoryByteSource(const uint8_t* data, size_t size) : data_(data, data + size) {}
  uint64_t Size() const override { return data_.size(); }
  bool ReadAt(uint64_t offset, void* data, size_t count) override;

 private:
  std::vector<uint8_t> data_;
};

}  // namespace tovik
