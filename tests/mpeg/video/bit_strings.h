#pragma once
// Reading what a BitWriter received, as a string of '0'/'1' or field by field.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mpeg/mux/bit_writer.h"

namespace videotest {

// Runs `write` on a fresh writer and returns exactly the bits it wrote.
inline std::string WrittenBits(const std::function<void(BitWriter&)>& write) {
  BitWriter writer;
  writer.open();
  write(writer);
  const int64_t bits = writer.total;
  writer.flush();
  std::vector<uint8_t> bytes(writer.fill);
  writer.takeBytes(bytes.data(), writer.fill);
  std::string out;
  for (int64_t i = 0; i < bits; ++i) out += (bytes[i / 8] >> (7 - i % 8)) & 1 ? '1' : '0';
  return out;
}

// Big-endian field reader over a byte stream.
class BitCursor {
 public:
  BitCursor(const std::vector<uint8_t>& bytes, size_t byteOffset = 0) : bytes_(bytes), pos_(byteOffset * 8) {}
  uint32_t Read(int n) {
    uint32_t value = 0;
    for (int i = 0; i < n; ++i, ++pos_) value = (value << 1) | ((bytes_.at(pos_ / 8) >> (7 - pos_ % 8)) & 1);
    return value;
  }
  size_t BitPosition() const { return pos_; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t pos_;
};

// Byte offsets of every start code 00 00 01 xx with the given xx.
inline std::vector<size_t> FindStartCodes(const std::vector<uint8_t>& s, int code) {
  std::vector<size_t> at;
  for (size_t i = 0; i + 3 < s.size(); ++i)
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1 && s[i + 3] == code) at.push_back(i);
  return at;
}

}  // namespace videotest
