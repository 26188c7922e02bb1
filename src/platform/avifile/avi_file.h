#pragma once
// Our RIFF AVI reader: AVI 1.0 with 'idx1', OpenDML ('indx' super indexes,
// 'ix##' standard indexes, 'RIFF AVIX' parts), and files without a usable
// index (rebuilt by walking 'movi'). Every size, offset and count taken from
// the file is checked against the file before use; nothing is allocated on a
// count the file merely claims.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/avifile/avi_formats.h"
#include "platform/avifile/byte_source.h"

namespace tovik {

// One chunk of a stream's data: where its bytes are in the file.
struct AviChunk {
  uint64_t nOffset = 0;
  uint32_t nSize = 0;
  bool bKeyFrame = false;
};

struct AviStream {
  AviStreamHeader header;
  std::vector<uint8_t> format;  // 'strf'
  std::vector<AviChunk> chunks;
  // Bytes of the stream's data before each chunk; one entry more than chunks.
  std::vector<uint64_t> byteStart{0};
  // True when key-frame flags came from an index (a rebuilt index knows only frame 0).
  bool bKeyFramesKnown = false;

  bool IsVideo() const { return header.fccType == kStreamTypeVideo; }
  bool IsAudio() const { return header.fccType == kStreamTypeAudio; }
  uint64_t TotalBytes() const { return byteStart.back(); }
  // Stream length in samples: chunks for video and variable-size audio,
  // blocks of dwSampleSize bytes otherwise.
  uint64_t Length() const;
  // dwRate / dwScale; 0 when either is 0.
  double Rate() const;
};

// How the streams were indexed.
enum class AviIndexKind { None, Idx1, OpenDml, Rebuilt };

class AviFile {
 public:
  // Parses path; false with Error() set when it is not a readable AVI file.
  bool Open(const std::string& path);
  bool Open(std::unique_ptr<ByteSource> source);

  const std::string& Error() const { return error_; }
  size_t StreamCount() const { return streams_.size(); }
  const AviStream& Stream(size_t index) const { return streams_[index]; }
  AviIndexKind IndexKind() const { return indexKind_; }
  // The file ends before the end its RIFF header states: it was cut.
  bool CutShort() const { return cutShort_; }

  // The bytes of one chunk.
  bool ReadChunk(size_t stream, size_t chunk, std::vector<uint8_t>& data);
  // Up to count bytes from byte offset of the stream's data (its chunks
  // joined); returns how many were copied.
  size_t ReadBytes(size_t stream, uint64_t offset, uint8_t* data, size_t count);

  // Limits on what the file may describe.
  static constexpr size_t kMaxStreams = 100;  // two-digit chunk ids
  static constexpr uint32_t kMaxFormatBytes = 1 << 20;

 private:
  struct MoviList {
    uint64_t nStart;  // the 'movi' four-character code
    uint64_t nEnd;
  };
  struct ChunkHeader {
    uint32_t id;
    uint64_t dataOffset;
    uint32_t size;
  };

  bool Parse();
  bool ParseRiffPart(uint64_t start, uint64_t end, bool first);
  bool ParseHeaderList(uint64_t start, uint64_t end);
  bool ParseStreamList(uint64_t start, uint64_t end);
  bool ReadChunkHeader(uint64_t position, uint64_t end, ChunkHeader& header);
  bool ReadBlock(uint64_t offset, uint32_t size, std::vector<uint8_t>& data);
  bool IndexFromIdx1();
  bool IndexFromOpenDml();
  bool ReadStandardIndex(uint64_t offset, AviStream& stream);
  void IndexByScanning();
  void ScanList(uint64_t start, uint64_t end, int depth);
  void AddChunk(uint32_t id, uint64_t offset, uint32_t size, bool keyFrame);
  void FinishIndex();
  void Fail(const std::string& error) { error_ = error; }

  std::unique_ptr<ByteSource> source_;
  std::string error_;
  std::vector<AviStream> streams_;
  // 'indx' contents of each stream, parsed when the index is built.
  std::vector<std::vector<uint8_t>> superIndexes_;
  std::vector<MoviList> moviLists_;
  uint64_t idx1Offset_ = 0;
  uint32_t idx1Size_ = 0;
  bool haveIdx1_ = false;
  bool cutShort_ = false;
  AviIndexKind indexKind_ = AviIndexKind::None;
};

// Stream stream-number of a chunk id "NNxx", or -1.
int StreamOfChunkId(uint32_t id);

}  // namespace tovik
