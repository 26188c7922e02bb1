#pragma once
// The engine's in-memory bit queue. An encoder packs its elementary stream into
// a BitWriter big-endian, 32 bits at a time; the multiplexer takes finished
// bytes from the front with takeBytes. There is one writer for video and one
// for audio; nothing here touches a file.
//
// End of a stream: bits still staged in `word` cannot be taken. When a stream
// ends (end of a volume or of the conversion) its encoder calls flush(), which
// byte-aligns the stream and moves the staged bytes into the queue without any
// padding. After flush() the queue holds exactly the stream's remaining bytes:
// the multiplexer drains it by calling takeBytes until it returns 0, and the
// stream's byte length is bitCount() / 8. flush() leaves the writer usable: it
// may be called after every access unit that ends on a byte boundary.
//
// Because takeBytes and flush move arbitrary byte counts, `fill` is a multiple
// of 4 only while nothing has been taken or flushed.
#include <cstdint>
#include <cstring>

class BitWriter {
 public:
  static constexpr int32_t kQueueBytes = 0x100000;

  BitWriter() = default;
  ~BitWriter();
  BitWriter(const BitWriter&) = delete;
  BitWriter& operator=(const BitWriter&) = delete;

  // Allocates the queue (once) and empties the writer. False, with
  // "MPEGEnc: Unable to allocate memory for bitstream", when memory is short.
  bool open();
  void close();

  // Appends the n low bits of value (n = 1..32), most significant first.
  // Bits above n are ignored.
  void putBits(uint32_t value, int n) {
    if (n < 32) value &= (1u << n) - 1u;
    total += n;
    used += n;
    if (used <= 32) {
      word |= value << (32 - used);
      return;
    }
    if (used != 64) word |= value >> (used - 32);
    storeWord();
    word = used == 64 ? value : value << (64 - used);
    used -= 32;
  }

  // The same as putBits(value >> 32, 32) then putBits(value, 32), queue and
  // staging alike, with both words stored at once where the queue has room.
  void putBits64(uint64_t value) {
    if (used == 0 || fill + 8 >= kQueueBytes || buffer == nullptr || failed) {
      putBits(static_cast<uint32_t>(value >> 32), 32);
      putBits(static_cast<uint32_t>(value), 32);
      return;
    }
    // The staged bits and the first 64 - used of value make two whole
    // words; the last `used` bits of value stay staged.
    const uint64_t words = __builtin_bswap64((uint64_t{word} << 32) | (value >> used));
    std::memcpy(buffer + fill, &words, sizeof words);
    fill += 8;
    total += 64;
    word = static_cast<uint32_t>(value << (32 - used));
  }

  // Zero bits up to the next byte boundary.
  void alignBits();
  // Aligns and moves the staged bytes into the queue (see above).
  void flush();

  double bitCount() const { return static_cast<double>(total); }

  // Copies up to n queued bytes to destination and removes them from the
  // queue; returns the count copied. Never blocks, never touches `word`.
  int takeBytes(uint8_t* destination, int n);

  // Public like the record they model: the encoders read `failed`, tests
  // look at the staging state.
  uint8_t* buffer = nullptr;  // bytes 0..fill-1 are pending, oldest first
  uint32_t word = 0;          // staging word, filled from the most significant end
  int32_t fill = 0;
  int32_t used = 0;           // bits held in word, 0..32
  int64_t total = 0;          // bits passed to putBits since open
  uint32_t failed = 0;        // the queue overflowed; words are dropped until open

 private:
  // The common case inline: room in a sound queue.
  void storeWord() {
    if (fill + 4 < kQueueBytes && buffer != nullptr && !failed) {
      uint8_t* at = buffer + fill;
      at[0] = static_cast<uint8_t>(word >> 24);
      at[1] = static_cast<uint8_t>(word >> 16);
      at[2] = static_cast<uint8_t>(word >> 8);
      at[3] = static_cast<uint8_t>(word);
      fill += 4;
      return;
    }
    storeBytes(4);
  }
  void storeBytes(int count);
  void overflow();
};

namespace tovik {

// The engine's two writers: the video encoder writes videoWriter, the Layer II
// encoder audioWriter, the multiplexer drains both. Each encoder's start opens
// its own; the engine closes both when it finishes.
extern BitWriter videoWriter;
extern BitWriter audioWriter;

}  // namespace tovik
