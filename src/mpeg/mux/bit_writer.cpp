#include "mpeg/mux/bit_writer.h"

#include <cstring>
#include <new>

#include "platform/messages/engine_report.h"

BitWriter::~BitWriter() { close(); }

bool BitWriter::open() {
  if (buffer == nullptr) {
    buffer = new (std::nothrow) uint8_t[kQueueBytes];
    if (buffer == nullptr) {
      MPEGEncReportError("MPEGEnc: Unable to allocate memory for bitstream");
      return false;
    }
  }
  word = 0;
  fill = 0;
  used = 0;
  total = 0;
  failed = 0;
  return true;
}

void BitWriter::close() {
  delete[] buffer;
  buffer = nullptr;
}

// Queues the top `count` bytes of the staging word. A full queue is an
// overflow: the stream is broken from here on, so the writer reports it once
// and drops everything until the next open.
void BitWriter::storeBytes(int count) {
  if (failed || buffer == nullptr) return;
  if (fill + count > kQueueBytes) {
    overflow();
    return;
  }
  for (int i = 0; i < count; ++i) buffer[fill + i] = static_cast<uint8_t>(word >> (24 - 8 * i));
  fill += count;
  if (fill == kQueueBytes) overflow();
}

void BitWriter::overflow() {
  MPEGEncReportError("MPEGEnc: Data buffer full..");
  failed = 1;
  fill = 0;
}

void BitWriter::alignBits() {
  if (used % 8 != 0) putBits(0, 8 - used % 8);
}

void BitWriter::flush() {
  alignBits();
  if (used == 0) return;
  storeBytes(used / 8);
  word = 0;
  used = 0;
}

int BitWriter::takeBytes(uint8_t* destination, int n) {
  if (n <= 0) return 0;
  if (n < fill) {
    std::memcpy(destination, buffer, static_cast<size_t>(n));
    std::memmove(buffer, buffer + n, static_cast<size_t>(fill - n));
    fill -= n;
    return n;
  }
  const int count = fill;
  if (count > 0) std::memcpy(destination, buffer, static_cast<size_t>(count));
  fill = 0;
  return count;
}

namespace tovik {

BitWriter videoWriter;
BitWriter audioWriter;

}  // namespace tovik
