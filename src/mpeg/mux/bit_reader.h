#pragma once
// A buffered big-endian bit reader over a file, read in 1 MiB blocks with one
// system read each. The SVCD scan-offset pass uses it to find user data in the
// finished program file.
#include <cstdint>
#include <string>

class BitReader {
 public:
  static constexpr int32_t kBlockBytes = 0x100000;

  BitReader() = default;
  ~BitReader();
  BitReader(const BitReader&) = delete;
  BitReader& operator=(const BitReader&) = delete;

  // Opens an existing file and reads its first block; reports and returns
  // false when the file cannot be opened, the block cannot be allocated or
  // the file is empty.
  bool open(const std::string& path);
  // Closes the file and frees the block.
  void close();

  bool getBit(uint32_t& out);
  // n = 1..32 bits, most significant first; false as soon as a bit is missing.
  bool getBits(uint32_t& out, int n);
  // Aligns to the next byte, then moves through the data in whole bytes until
  // the last n bits read (n = 8, 16, 24 or 32) equal sync; the reader then stands just
  // behind the pattern. False at end of data.
  bool seekSync(uint32_t sync, int n);

  // Bits delivered since open; divided by 8 it is the file offset of the
  // next unread byte when the reader is byte-aligned.
  double bitPosition() const { return static_cast<double>(consumed); }
  bool atEnd() const { return ended; }

 private:
  bool readBlock();
  void nextByte();
  bool getAlignedByte(uint32_t& out);

  uint8_t* block = nullptr;
  int32_t pos = 0;
  int32_t bitIndex = 8;  // 8..1, the next bit of block[pos]; 8 = most significant
  int32_t size = 0;
  int64_t consumed = 0;
  int file = -1;
  bool ended = true;
};
