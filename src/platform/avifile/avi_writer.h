#pragma once
// Our RIFF AVI writer: 'hdrl' with one 'strl' per stream, 'movi' with the
// chunks in the order they are written, and 'idx1'. A file that grows past
// the part limit (1 GiB) goes on in 'RIFF AVIX' parts with OpenDML indexes
// ('indx' super indexes, 'ix##' standard indexes), so it can grow without
// the 32-bit limits of AVI 1.0.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/avifile/avi_formats.h"

namespace tovik {

struct AviWriterStream {
  AviStreamHeader header;       // dwLength and dwSuggestedBufferSize are filled at close
  std::vector<uint8_t> format;  // 'strf'
  std::string name;             // 'strn'
};

class AviWriter {
 public:
  AviWriter() = default;
  ~AviWriter();
  AviWriter(const AviWriter&) = delete;
  AviWriter& operator=(const AviWriter&) = delete;

  // Creates path (replacing it) with the given streams; the first video
  // stream's width and height go into the main header.
  bool Create(const std::string& path, uint32_t microSecondsPerFrame, int32_t width, int32_t height,
              const std::vector<AviWriterStream>& streams);
  // Appends one chunk of a stream. Audio streams count dwLength in blocks of
  // dwSampleSize bytes, video streams in chunks.
  bool WriteChunk(size_t stream, const uint8_t* data, uint32_t size, bool keyFrame);
  // Writes the indexes and the final header fields. Safe to call twice.
  bool Close();

  bool IsOpen() const { return file_ != nullptr; }
  // Bytes the file will hold once closed, indexes included.
  uint64_t ProjectedBytes() const;
  // Bytes the file would grow by if a chunk of size bytes were written now.
  uint64_t ChunkCost(uint32_t size) const;
  const std::string& Error() const { return error_; }

  // Size at which a RIFF part is ended and the next one begun.
  void SetPartLimit(uint64_t bytes) { partLimit_ = bytes; }
  static constexpr uint64_t kDefaultPartLimit = uint64_t(1) << 30;
  // Parts the file may hold: the super index room reserved in the header.
  static constexpr uint32_t kMaxParts = 256;

 private:
  struct IndexEntry {
    uint64_t nOffset;  // of the chunk header
    uint32_t nSize;
    bool bKeyFrame;
  };
  struct PartIndex {
    uint64_t nOffset;  // of the 'ix##' chunk
    uint32_t nSize;
    uint32_t nDuration;
  };
  struct StreamState {
    AviWriterStream info;
    uint32_t nChunkId = 0;
    uint64_t nHeaderOffset = 0;     // of the 'strh' data
    uint64_t nIndexRoomOffset = 0;  // of the chunk that holds the 'indx' room
    uint64_t nBytes = 0, nChunks = 0;
    uint64_t nPartBytes = 0, nPartChunks = 0;  // of the current part
    uint32_t nMaxChunk = 0;
    std::vector<IndexEntry> partChunks;  // the chunks of the current part
    std::vector<PartIndex> partIndexes;
    // Stream samples: blocks of the sample size, or chunks when it is 0.
    uint64_t Length(uint64_t bytes, uint64_t chunks) const {
      const uint32_t sampleSize = info.header.dwSampleSize;
      return info.header.fccType == kStreamTypeAudio && sampleSize ? bytes / sampleSize : chunks;
    }
  };

  bool Put(const void* data, size_t size);
  bool Put32(uint32_t value);
  bool PutChunkHeader(uint32_t id, uint32_t size);
  bool PatchAt(uint64_t offset, const std::vector<uint8_t>& bytes);
  bool BeginPart();
  bool EndPart(bool last);
  bool WriteStandardIndexes();
  bool WriteIdx1();
  bool FinishHeaders();
  void Salvage(uint64_t end);
  uint64_t PendingIndexBytes() const;
  bool Fail(const std::string& why);

  FILE* file_ = nullptr;
  int patchFd_ = -1;
  std::string error_;
  std::vector<StreamState> streams_;
  uint64_t position_ = 0;
  uint64_t chunksEnd_ = 0;  // end of the last whole chunk
  uint64_t partLimit_ = kDefaultPartLimit;
  uint64_t partStart_ = 0;      // offset of the current 'RIFF'
  uint64_t moviStart_ = 0;      // offset of the current 'movi' four-character code
  uint64_t mainHeaderOffset_ = 0;
  uint64_t odmlRoomOffset_ = 0;
  uint32_t microSecondsPerFrame_ = 0;
  int32_t width_ = 0, height_ = 0;
  uint32_t parts_ = 0;
  size_t firstVideo_ = SIZE_MAX;
  uint32_t firstPartFrames_ = 0;
  uint64_t totalFrames_ = 0;
  std::vector<IndexEntry> idx1_;  // first part only
  std::vector<uint32_t> idx1Ids_;
};

}  // namespace tovik
