#pragma once
// Decompresses the pictures of an AVI video stream into the frame layout
// (32 bits a pixel, blue-green-red-0, bottom row first). Uncompressed 24- and
// 32-bit bitmaps are converted directly; everything else goes through
// libavcodec, the codec chosen from the stream's compression and handler codes
// by FFmpeg's RIFF tag table. Frames asked for in order decode once each, the
// next ones on a thread of their own meanwhile; a jump decodes forward from
// the nearest key frame before the wanted one.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/planar_picture.h"

struct AVFrame;

namespace tovik {

enum class DecodeStatus;

// What the decoder needs to know of the stream (its header and bitmap format).
struct AviVideoFormat {
  uint32_t fccHandler = 0;
  uint32_t biCompression = 0;
  int32_t biWidth = 0;
  int32_t biHeight = 0;  // negative: rows stored top first
  uint16_t biBitCount = 0;
  std::vector<uint8_t> extra;  // codec set-up data or palette after the bitmap header
};

// One chunk of the stream.
struct AviFrameInfo {
  uint32_t nSize = 0;
  bool bKeyFrame = false;
};

class AviFrameDecoder {
 public:
  // Reads the bytes of chunk index; false when they cannot be read.
  // It is called from the decoding thread too, never twice at once.
  using ChunkReader = std::function<bool(uint32_t index, std::vector<uint8_t>& data)>;

  AviFrameDecoder();
  ~AviFrameDecoder();
  AviFrameDecoder(const AviFrameDecoder&) = delete;
  AviFrameDecoder& operator=(const AviFrameDecoder&) = delete;

  // False when no decoder is known for the format or it cannot be opened.
  // keyFramesKnown: the flags came from an index (else only frame 0 is trusted
  // at first). Either way the decoder's own verdict on each picture it
  // decodes corrects them, so an index that marks every frame as a key frame
  // cannot make a jump start on a picture that needs its predecessors.
  bool Open(const AviVideoFormat& format, std::vector<AviFrameInfo> frames, bool keyFramesKnown, ChunkReader reader);
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // The codec's plain name ("MPEG-4 part 2"), or "uncompressed RGB".
  const std::string& CodecName() const { return codecName_; }
  // Writes frame index into out (Width() * Height() * 4 bytes). An empty chunk
  // (a dropped frame) repeats the picture before it.
  // A null out only decodes, for the description below.
  bool Decode(uint32_t index, uint8_t* out);
  // Decodes frame index and hands on the codec's own planes where they are
  // studio-range BT.601 4:2:0 of the stream's size, or interlaced 4:1:1 (NTSC
  // DV) with its chroma made 4:2:0 field by field (valid until the next
  // call); false otherwise, or for plain bitmaps.
  bool DecodePlanes(uint32_t index, PlanarPicture& picture);
  // Of the last decoded picture, as the codec reports it: the field order
  // (base/field_order.h; plain bitmaps are progressive) and the width of a
  // pixel over its height (0 when not stated).
  int32_t FieldOrder() const;
  double SampleAspect() const;
  // Chunks handed to the codec so far (reading in order costs one per frame).
  int64_t PacketsDecoded() const { return packetsDecoded_; }

 private:
  struct Codec;
  enum class KeyState : uint8_t { Unknown, Key, NotKey };

  bool DecodeRaw(uint32_t index, uint8_t* out);
  bool DecodeCompressed(uint32_t index, uint8_t* out);
  // The codec's next picture, feeding it chunks as it asks. Its pts is the
  // chunk it was coded in, its best-effort timestamp the frame it shows.
  DecodeStatus DecodeNextPicture(Codec& c, AVFrame* picture);
  int64_t DisplaySlot(Codec& c, const AVFrame* picture) const;
  bool ConvertPicture(uint8_t* out);
  uint32_t KeyFrameAtOrBefore(uint32_t index) const;
  void Restart(uint32_t from);

  AviVideoFormat format_;
  std::vector<AviFrameInfo> frames_;
  // Learnt from the pictures on the caller's thread, read by the decoding one.
  std::vector<std::atomic<KeyState>> keyStates_;
  ChunkReader reader_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::string codecName_;
  std::unique_ptr<Codec> codec_;  // null for uncompressed bitmaps
  std::vector<uint8_t> chunk_;
  std::vector<uint8_t> chroma420_;  // DecodePlanes' Cb and Cr from 4:1:1
  std::atomic<int64_t> packetsDecoded_ = 0;
};

}  // namespace tovik
