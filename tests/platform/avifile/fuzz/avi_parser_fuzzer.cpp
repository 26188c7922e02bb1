// libFuzzer target for the RIFF AVI parser: any input must open or be refused
// without a crash, and every chunk the parser finds must be readable.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/avifile/avi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tovik::AviFile file;
  if (!file.Open(std::make_unique<tovik::MemoryByteSource>(data, size))) return 0;
  std::vector<uint8_t> chunk;
  uint8_t bytes[512];
  for (size_t s = 0; s < file.StreamCount(); ++s) {
    const tovik::AviStream& stream = file.Stream(s);
    for (size_t c = 0; c < stream.chunks.size(); ++c)
      if (!file.ReadChunk(s, c, chunk)) __builtin_trap();
    file.ReadBytes(s, stream.TotalBytes() / 3, bytes, sizeof bytes);
  }
  return 0;
}
