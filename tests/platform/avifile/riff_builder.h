#pragma once
// Builds small AVI files byte by byte, for layouts ffmpeg does not write at
// test sizes (OpenDML files with 'RIFF AVIX' parts) and for broken files.
#include <cstdint>
#include <string>
#include <vector>

namespace riffbuilder {

class Bytes {
 public:
  std::vector<uint8_t> data;
  size_t Size() const { return data.size(); }
  void FourCC(const char* code) { data.insert(data.end(), code, code + 4); }
  void U16(uint32_t v) {
    data.push_back(static_cast<uint8_t>(v));
    data.push_back(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  // Starts a chunk (or LIST/RIFF with a form type); returns where its size goes.
  size_t Begin(const char* id, const char* form = nullptr) {
    FourCC(id);
    const size_t sizeAt = Size();
    U32(0);
    if (form) FourCC(form);
    return sizeAt;
  }
  void End(size_t sizeAt) {
    const uint32_t size = static_cast<uint32_t>(Size() - sizeAt - 4);
    for (int i = 0; i < 4; ++i) data[sizeAt + i] = static_cast<uint8_t>(size >> (8 * i));
    if (size & 1) data.push_back(0);
  }
  void PutAt(size_t at, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) data[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

// An OpenDML file with one uncompressed 32-bit video stream of width x
// height: framesPerPart frames in the 'RIFF AVI ' part and as many in a
// 'RIFF AVIX' part, indexed by an 'indx' super index and two 'ix00' indexes.
// Frame k is filled with the byte value k + 1.
inline std::vector<uint8_t> OpenDmlFile(int width, int height, int framesPerPart) {
  Bytes b;
  const uint32_t frameBytes = static_cast<uint32_t>(width * height * 4);
  const size_t riff = b.Begin("RIFF", "AVI ");
  const size_t hdrl = b.Begin("LIST", "hdrl");
  const size_t avih = b.Begin("avih");
  b.U32(40000);  // microseconds a frame
  for (int i = 0; i < 3; ++i) b.U32(0);
  b.U32(framesPerPart);
  b.U32(0);
  b.U32(1);  // streams
  b.U32(frameBytes);
  b.U32(width);
  b.U32(height);
  for (int i = 0; i < 4; ++i) b.U32(0);
  b.End(avih);
  const size_t strl = b.Begin("LIST", "strl");
  const size_t strh = b.Begin("strh");
  b.FourCC("vids");
  b.FourCC("DIB ");
  b.U32(0);
  b.U32(0);
  b.U32(0);
  b.U32(1);   // scale
  b.U32(25);  // rate
  b.U32(0);
  b.U32(2 * framesPerPart);
  b.U32(frameBytes);
  b.U32(0xFFFFFFFF);
  b.U32(0);
  b.U16(0);
  b.U16(0);
  b.U16(width);
  b.U16(height);
  b.End(strh);
  const size_t strf = b.Begin("strf");
  b.U32(40);
  b.U32(width);
  b.U32(height);
  b.U16(1);
  b.U16(32);
  b.U32(0);
  b.U32(frameBytes);
  for (int i = 0; i < 4; ++i) b.U32(0);
  b.End(strf);
  const size_t indx = b.Begin("indx");
  b.U16(4);
  b.data.push_back(0);
  b.data.push_back(0);  // index of indexes
  b.U32(2);
  b.FourCC("00db");
  b.U32(0);
  b.U32(0);
  b.U32(0);
  const size_t superEntries = b.Size();
  for (int i = 0; i < 2; ++i) {
    b.U64(0);
    b.U32(0);
    b.U32(framesPerPart);
  }
  b.End(indx);
  b.End(strl);
  b.End(hdrl);

  auto writePart = [&](int part) {
    const size_t movi = b.Begin("LIST", "movi");
    std::vector<uint64_t> dataOffsets;
    for (int k = 0; k < framesPerPart; ++k) {
      const size_t chunk = b.Begin("00db");
      dataOffsets.push_back(b.Size());
      b.data.insert(b.data.end(), frameBytes, static_cast<uint8_t>(part * framesPerPart + k + 1));
      b.End(chunk);
    }
    const uint64_t ixAt = b.Size();
    const size_t ix = b.Begin("ix00");
    b.U16(2);
    b.data.push_back(0);
    b.data.push_back(1);  // index of chunks
    b.U32(framesPerPart);
    b.FourCC("00db");
    const uint64_t base = dataOffsets.front() - 8;
    b.U64(base);
    b.U32(0);
    for (int k = 0; k < framesPerPart; ++k) {
      b.U32(static_cast<uint32_t>(dataOffsets[k] - base));
      b.U32(frameBytes | (k == 0 ? 0 : 0x80000000u));
    }
    b.End(ix);
    b.End(movi);
    b.PutAt(superEntries + part * 16, ixAt, 8);
    b.PutAt(superEntries + part * 16 + 8, 32 + framesPerPart * 8, 4);
  };
  writePart(0);
  b.End(riff);
  const size_t avix = b.Begin("RIFF", "AVIX");
  writePart(1);
  b.End(avix);
  return b.data;
}

}  // namespace riffbuilder
