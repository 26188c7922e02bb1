#pragma once
// Codes gathered most significant bit first in a 64-bit word held in a
// register, handed on a whole word at a time: to memory (a block's
// coefficient codes made ahead) or to a BitWriter (one macroblock of a
// slice), so that the writer's state in memory is touched once per word.
#include <cstdint>

#include "mpeg/mux/bit_writer.h"

namespace tovik {

template <class Sink>
class BitAccumulator {
 public:
  explicit BitAccumulator(Sink sink) : sink_(sink) {}

  // value holds exactly `length` (1..32) bits.
  void put(uint32_t value, int length) {
    const int spill = used_ + length - 64;
    if (spill < 0) {
      bits_ |= uint64_t{value} << -spill;
      used_ += length;
      return;
    }
    sink_(bits_ | (uint64_t{value} >> spill));
    bits_ = uint64_t{value} << 1 << (63 - spill);  // the spilled low bits; none when spill is 0
    used_ = spill;
  }

  // `bits` bits of a string of words, most significant bit first, whose
  // bits beyond the end are zero.
  void putString(const uint64_t* words, int bits) {
    for (; bits >= 64; bits -= 64) putWord(*words++, 64);
    if (bits > 0) putWord(*words, bits);
  }

 protected:
  // The `length` (1..64) leading bits of word; the rest of it is zero.
  void putWord(uint64_t word, int length) {
    const int spill = used_ + length - 64;
    if (spill < 0) {
      bits_ |= word >> used_;
      used_ += length;
      return;
    }
    sink_(bits_ | (word >> used_));
    bits_ = word << 1 << (63 - used_);
    used_ = spill;
  }

  Sink sink_;
  uint64_t bits_ = 0;  // from the most significant end
  int used_ = 0;       // 0..63 between calls
};

struct WordSink {
  uint64_t* next;
  void operator()(uint64_t word) { *next++ = word; }
};

// Into memory; finish() stores the last, partial word and returns the count of bits.
class CodePacker : public BitAccumulator<WordSink> {
 public:
  explicit CodePacker(uint64_t* words) : BitAccumulator(WordSink{words}), start_(words) {}
  int finish() {
    if (used_) *sink_.next = bits_;
    return static_cast<int>(sink_.next - start_) * 64 + used_;
  }

 private:
  const uint64_t* start_;
};

struct WriterSink {
  BitWriter* writer;
  void operator()(uint64_t word) { writer->putBits64(word); }
};

// Into a BitWriter; what it holds reaches the writer at flush() or at the
// end of its life, before anything reads the writer's count.
class WriterBits : public BitAccumulator<WriterSink> {
 public:
  explicit WriterBits(BitWriter& writer) : BitAccumulator(WriterSink{&writer}) {}
  ~WriterBits() { flush(); }
  WriterBits(const WriterBits&) = delete;
  WriterBits& operator=(const WriterBits&) = delete;

  void flush() {
    if (used_ > 32) {
      sink_.writer->putBits(static_cast<uint32_t>(bits_ >> 32), 32);
      sink_.writer->putBits(static_cast<uint32_t>(bits_) >> (64 - used_), used_ - 32);
    } else if (used_ > 0) {
      sink_.writer->putBits(static_cast<uint32_t>(bits_ >> (64 - used_)), used_);
    }
    bits_ = 0;
    used_ = 0;
  }
};

}  // namespace tovik
