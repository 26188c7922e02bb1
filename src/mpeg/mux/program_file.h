#pragma once
// The program file being multiplexed: packs are collected in a 1 MiB buffer
// and written in large blocks. A failed write (a full disk) cuts the file back
// to its last whole sector so the part written so far stays a valid stream.
#include <cstdint>
#include <string>

#include "base/large_page_block.h"

namespace tovik {

class ProgramFile {
 public:
  static constexpr int kBufferBytes = 0x100000;

  ProgramFile() = default;
  ~ProgramFile();
  ProgramFile(const ProgramFile&) = delete;
  ProgramFile& operator=(const ProgramFile&) = delete;

  // Creates the file, replacing an existing one; false (not reported) on failure.
  bool create(const std::string& path, int sectorSize);
  bool isOpen() const { return fd >= 0; }

  // False when buffered bytes could not be written; the file then ends at its
  // last whole sector.
  bool append(const uint8_t* bytes, int count);
  bool flush();
  // Ends the file at what has been written.
  bool setEnd();
  // Overwrites bytes in the written part (the buffer must have been flushed).
  bool writeAt(uint64_t offset, const uint8_t* bytes, int count);
  void close();

  // All bytes appended since create, also those still in the buffer.
  uint64_t bytesAppended() const { return appended; }
  // The system's reason for the last failed create or write ("No space left on device").
  std::string lastFailure() const;

 private:
  bool writeAll(const uint8_t* bytes, size_t count);

  int fd = -1;
  int sector = 2324;
  // Large pages where the system gives them: each 4 KiB of a fresh buffer
  // would otherwise cost a page fault on its first pass.
  LargePageBlock bufferBlock;
  uint8_t* buffer = nullptr;
  size_t waiting = 0;
  uint64_t written = 0;  // bytes that reached the file
  uint64_t appended = 0;
  int failure = 0;  // errno of the last failure
};

}  // namespace tovik
