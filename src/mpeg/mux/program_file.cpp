#include "mpeg/mux/program_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tovik {

ProgramFile::~ProgramFile() { close(); }

bool ProgramFile::create(const std::string& path, int sectorSize) {
  close();
  if (!bufferBlock.Map(kBufferBytes)) {
    failure = ENOMEM;
    return false;
  }
  buffer = static_cast<uint8_t*>(bufferBlock.Take(kBufferBytes));
  fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    failure = errno;
    return false;
  }
  failure = 0;
  sector = sectorSize;
  waiting = 0;
  written = 0;
  appended = 0;
  return true;
}

bool ProgramFile::writeAll(const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = n < 0 ? errno : ENOSPC;  // a write of nothing means no room
      // Keep only whole sectors of what reached the disk.
      const uint64_t whole = written - written % static_cast<uint64_t>(sector);
      if (::ftruncate(fd, static_cast<off_t>(whole)) == 0) written = whole;
      ::lseek(fd, static_cast<off_t>(written), SEEK_SET);
      return false;
    }
    bytes += n;
    count -= static_cast<size_t>(n);
    written += static_cast<uint64_t>(n);
  }
  return true;
}

bool ProgramFile::append(const uint8_t* bytes, int count) {
  if (fd < 0 || count < 0) return false;
  if (waiting + static_cast<size_t>(count) > size_t{kBufferBytes}) {
    const bool ok = writeAll(buffer, waiting);
    waiting = 0;
    if (!ok) return false;
  }
  if (static_cast<size_t>(count) > size_t{kBufferBytes}) {
    if (!writeAll(bytes, static_cast<size_t>(count))) return false;
    appended += static_cast<uint64_t>(count);
    return true;
  }
  std::memcpy(buffer + waiting, bytes, static_cast<size_t>(count));
  waiting += static_cast<size_t>(count);
  appended += static_cast<uint64_t>(count);
  return true;
}

bool ProgramFile::flush() {
  if (fd < 0) return false;
  const bool ok = writeAll(buffer, waiting);
  waiting = 0;
  return ok;
}

bool ProgramFile::setEnd() { return fd >= 0 && ::ftruncate(fd, static_cast<off_t>(written)) == 0; }

bool ProgramFile::writeAt(uint64_t offset, const uint8_t* bytes, int count) {
  if (fd < 0 || waiting != 0) return false;
  const ssize_t n = ::pwrite(fd, bytes, static_cast<size_t>(count), static_cast<off_t>(offset));
  return n == count;
}

std::string ProgramFile::lastFailure() const { return failure ? std::strerror(failure) : ""; }

void ProgramFile::close() {
  if (fd >= 0) ::close(fd);
  fd = -1;
  bufferBlock.Unmap();
  buffer = nullptr;
  waiting = 0;
}

}  // namespace tovik
