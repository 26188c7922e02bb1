#pragma once
// A place in the video writer to come back to: a picture that came out too
// large is coded again from its first slice. Only valid while nothing has
// been taken from the writer since the mark, which holds within one picture
// (the multiplexer drains the writer between pictures, never during one).
#include <cstdint>

#include "mpeg/mux/bit_writer.h"

namespace tovik {

struct WriterMark {
  int32_t fill = 0;
  uint32_t word = 0;
  int32_t used = 0;
  int64_t total = 0;
  uint32_t failed = 0;
};

inline WriterMark MarkWriter(const BitWriter& writer) {
  return WriterMark{writer.fill, writer.word, writer.used, writer.total, writer.failed};
}

inline void RewindWriter(BitWriter& writer, const WriterMark& mark) {
  writer.fill = mark.fill;
  writer.word = mark.word;
  writer.used = mark.used;
  writer.total = mark.total;
  writer.failed = mark.failed;
}

}  // namespace tovik
