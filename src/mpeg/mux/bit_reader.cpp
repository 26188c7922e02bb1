#include "mpeg/mux/bit_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/messages/engine_report.h"
#include "platform/messages/messages.h"

BitReader::~BitReader() { close(); }

bool BitReader::open(const std::string& path) {
  close();
  file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    MPEGEncReportError(FormatMessage("MPEGEnc: Unable to open file %s for reading.", path.c_str()));
    return false;
  }
  block = new (std::nothrow) uint8_t[kBlockBytes];
  if (block == nullptr) {
    close();
    MPEGEncReportError(FormatMessage("MPEGEnc: Unable to allocate memory for bitstream file %s.", path.c_str()));
    return false;
  }
  bitIndex = 8;
  pos = 0;
  consumed = 0;
  size = 0;
  ended = false;
  if (!readBlock()) {
    close();
    MPEGEncReportError(FormatMessage("MPEGEnc: Unable to read from file %s.", path.c_str()));
    return false;
  }
  return true;
}

void BitReader::close() {
  if (file >= 0) ::close(file);
  file = -1;
  delete[] block;
  block = nullptr;
  ended = true;
}

// A regular file may still deliver a block in several pieces; keep reading
// until the block is full or the file ends so that a short block means the end.
bool BitReader::readBlock() {
  int32_t count = 0;
  while (count < kBlockBytes) {
    const ssize_t got = ::read(file, block + count, static_cast<size_t>(kBlockBytes - count));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    count += static_cast<int32_t>(got);
  }
  if (count == 0) {
    ended = true;
    return false;
  }
  size = count;
  return true;
}

// Moves to the next byte; a full block is followed by the next one, a short
// block was the file's last.
void BitReader::nextByte() {
  bitIndex = 8;
  if (++pos == size) {
    if (size == kBlockBytes)
      readBlock();
    else
      ended = true;
    pos = 0;
  }
}

bool BitReader::getBit(uint32_t& out) {
  if (ended) return false;
  out = (block[pos] >> (bitIndex - 1)) & 1u;
  ++consumed;
  if (--bitIndex == 0) nextByte();
  return true;
}

bool BitReader::getBits(uint32_t& out, int n) {
  uint32_t value = 0;
  for (int i = 0; i < n; ++i) {
    uint32_t bit;
    if (!getBit(bit)) return false;
    value = (value << 1) | bit;
  }
  out = value;
  return true;
}

bool BitReader::getAlignedByte(uint32_t& out) {
  if (ended) return false;
  out = block[pos];
  consumed += 8;
  nextByte();
  return true;
}

bool BitReader::seekSync(uint32_t sync, int n) {
  uint32_t bit;
  while (bitIndex != 8)
    if (!getBit(bit)) return false;
  const uint32_t mask = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
  uint32_t value = 0;
  for (int have = 0; have < n; have += 8) {
    uint32_t next;
    if (!getAlignedByte(next)) return false;
    value = (value << 8) | next;
  }
  while ((value & mask) != (sync & mask)) {
    uint32_t next;
    if (!getAlignedByte(next)) return false;
    value = (value << 8) | next;
  }
  return true;
}
