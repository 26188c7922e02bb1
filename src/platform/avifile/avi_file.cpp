#include "platform/avifile/avi_file.h"

#include <algorithm>
#include <cstring>

#include "platform/avifile/little_endian.h"

namespace tovik {

namespace {

constexpr uint32_t kRiff = MakeFourCC('R', 'I', 'F', 'F');
constexpr uint32_t kList = MakeFourCC('L', 'I', 'S', 'T');
constexpr uint32_t kAvi = MakeFourCC('A', 'V', 'I', ' ');
constexpr uint32_t kAvix = MakeFourCC('A', 'V', 'I', 'X');
constexpr uint32_t kHdrl = MakeFourCC('h', 'd', 'r', 'l');
constexpr uint32_t kStrl = MakeFourCC('s', 't', 'r', 'l');
constexpr uint32_t kStrh = MakeFourCC('s', 't', 'r', 'h');
constexpr uint32_t kStrf = MakeFourCC('s', 't', 'r', 'f');
constexpr uint32_t kIndx = MakeFourCC('i', 'n', 'd', 'x');
constexpr uint32_t kMovi = MakeFourCC('m', 'o', 'v', 'i');
constexpr uint32_t kRec = MakeFourCC('r', 'e', 'c', ' ');
constexpr uint32_t kIdx1 = MakeFourCC('i', 'd', 'x', '1');

constexpr uint32_t kIdx1KeyFrame = 0x10;
constexpr uint32_t kIdx1List = 0x01;
constexpr uint8_t kIndexOfIndexes = 0;
constexpr uint8_t kIndexOfChunks = 1;
constexpr uint32_t kStandardIndexNotKey = 0x80000000u;
// Larger chunks are not pictures or sound blocks of any real file.
constexpr uint32_t kMaxChunkBytes = 64u << 20;
// Index blocks are read whole; bigger ones are not believable.
constexpr uint32_t kMaxIndexBytes = 256u << 20;

bool IsPaletteChange(uint32_t id) { return ((id >> 16) & 0xFFFF) == ('p' | ('c' << 8)); }

}  // namespace

int StreamOfChunkId(uint32_t id) {
  const char c0 = static_cast<char>(id & 0xFF);
  const char c1 = static_cast<char>((id >> 8) & 0xFF);
  if (c0 < '0' || c0 > '9' || c1 < '0' || c1 > '9') return -1;
  return (c0 - '0') * 10 + (c1 - '0');
}

uint64_t AviStream::Length() const {
  if (!IsVideo() && header.dwSampleSize > 0) return TotalBytes() / header.dwSampleSize;
  return chunks.size();
}

double AviStream::Rate() const {
  if (header.dwRate == 0 || header.dwScale == 0) return 0.0;
  return static_cast<double>(header.dwRate) / header.dwScale;
}

bool AviFile::Open(const std::string& path) {
  auto file = std::make_unique<FileByteSource>();
  if (!file->Open(path)) {
    Fail("the file cannot be opened");
    return false;
  }
  return Open(std::move(file));
}

bool AviFile::Open(std::unique_ptr<ByteSource> source) {
  source_ = std::move(source);
  streams_.clear();
  superIndexes_.clear();
  moviLists_.clear();
  haveIdx1_ = false;
  indexKind_ = AviIndexKind::None;
  error_.clear();
  return Parse();
}

bool AviFile::ReadChunkHeader(uint64_t position, uint64_t end, ChunkHeader& header) {
  uint8_t bytes[8];
  if (position > end || end - position < 8 || !source_->ReadAt(position, bytes, 8)) return false;
  header.id = ReadLE32(bytes);
  header.dataOffset = position + 8;
  // A chunk running past its parent (a cut-off file) ends with the parent.
  header.size = static_cast<uint32_t>(std::min<uint64_t>(ReadLE32(bytes + 4), end - header.dataOffset));
  return true;
}

bool AviFile::ReadBlock(uint64_t offset, uint32_t size, std::vector<uint8_t>& data) {
  if (offset > source_->Size() || size > source_->Size() - offset) return false;
  data.resize(size);
  return source_->ReadAt(offset, data.data(), size);
}

bool AviFile::Parse() {
  const uint64_t fileSize = source_->Size();
  uint8_t head[12];
  if (fileSize < 12 || !source_->ReadAt(0, head, 12) || ReadLE32(head) != kRiff || ReadLE32(head + 8) != kAvi) {
    Fail("not an AVI file");
    return false;
  }
  uint64_t position = 0;
  bool first = true;
  while (fileSize - position >= 12 && source_->ReadAt(position, head, 12) && ReadLE32(head) == kRiff) {
    const uint32_t riffSize = ReadLE32(head + 4);
    const uint32_t form = ReadLE32(head + 8);
    // A size of 0 is left by capture programs that never finished the file.
    const uint64_t claimedEnd = riffSize == 0 ? fileSize : position + 8 + riffSize;
    const uint64_t end = std::min(claimedEnd, fileSize);
    if (end < position + 12) break;
    if ((first && form == kAvi) || (!first && form == kAvix)) {
      if (!ParseRiffPart(position + 12, end, first)) return false;
    }
    first = false;
    position = end + (end & 1);
    cutShort_ = claimedEnd > fileSize;
    if (cutShort_ || position >= fileSize) break;
  }
  if (streams_.empty()) {
    Fail("the file has no stream headers");
    return false;
  }
  bool indexed = std::any_of(superIndexes_.begin(), superIndexes_.end(), [](auto& s) { return !s.empty(); }) &&
                 IndexFromOpenDml();
  if (!indexed && haveIdx1_) indexed = IndexFromIdx1();
  if (!indexed) IndexByScanning();
  FinishIndex();
  return true;
}

bool AviFile::ParseRiffPart(uint64_t start, uint64_t end, bool first) {
  ChunkHeader chunk{};
  bool haveHeaders = !first;
  for (uint64_t position = start; ReadChunkHeader(position, end, chunk);
       position = chunk.dataOffset + chunk.size + (chunk.size & 1)) {
    if (chunk.id == kList && chunk.size >= 4) {
      uint8_t type[4];
      if (!source_->ReadAt(chunk.dataOffset, type, 4)) break;
      const uint32_t listType = ReadLE32(type);
      if (first && listType == kHdrl && !haveHeaders) {
        haveHeaders = true;
        if (!ParseHeaderList(chunk.dataOffset + 4, chunk.dataOffset + chunk.size)) return false;
      } else if (listType == kMovi) {
        moviLists_.push_back({chunk.dataOffset, chunk.dataOffset + chunk.size});
      }
    } else if (first && chunk.id == kIdx1 && !haveIdx1_) {
      haveIdx1_ = true;
      idx1Offset_ = chunk.dataOffset;
      idx1Size_ = chunk.size;
    }
  }
  if (!haveHeaders) {
    Fail("the file has no header list");
    return false;
  }
  return true;
}

bool AviFile::ParseHeaderList(uint64_t start, uint64_t end) {
  ChunkHeader chunk{};
  for (uint64_t position = start; ReadChunkHeader(position, end, chunk);
       position = chunk.dataOffset + chunk.size + (chunk.size & 1)) {
    if (chunk.id != kList || chunk.size < 4) continue;
    uint8_t type[4];
    if (!source_->ReadAt(chunk.dataOffset, type, 4)) return true;
    if (ReadLE32(type) == kStrl && streams_.size() < kMaxStreams &&
        !ParseStreamList(chunk.dataOffset + 4, chunk.dataOffset + chunk.size))
      return false;
  }
  return true;
}

bool AviFile::ParseStreamList(uint64_t start, uint64_t end) {
  AviStream stream;
  std::vector<uint8_t> superIndex;
  ChunkHeader chunk{};
  for (uint64_t position = start; ReadChunkHeader(position, end, chunk);
       position = chunk.dataOffset + chunk.size + (chunk.size & 1)) {
    if (chunk.id == kStrh && chunk.size >= 48) {
      std::vector<uint8_t> h;
      if (!ReadBlock(chunk.dataOffset, std::min<uint32_t>(chunk.size, 56), h)) break;
      AviStreamHeader& s = stream.header;
      s.fccType = ReadLE32(&h[0]);
      s.fccHandler = ReadLE32(&h[4]);
      s.dwFlags = ReadLE32(&h[8]);
      s.wPriority = ReadLE16(&h[12]);
      s.wLanguage = ReadLE16(&h[14]);
      s.dwInitialFrames = ReadLE32(&h[16]);
      s.dwScale = ReadLE32(&h[20]);
      s.dwRate = ReadLE32(&h[24]);
      s.dwStart = ReadLE32(&h[28]);
      s.dwLength = ReadLE32(&h[32]);
      s.dwSuggestedBufferSize = ReadLE32(&h[36]);
      s.dwQuality = ReadLE32(&h[40]);
      s.dwSampleSize = ReadLE32(&h[44]);
      if (h.size() >= 56) {
        s.rcLeft = static_cast<int16_t>(ReadLE16(&h[48]));
        s.rcTop = static_cast<int16_t>(ReadLE16(&h[50]));
        s.rcRight = static_cast<int16_t>(ReadLE16(&h[52]));
        s.rcBottom = static_cast<int16_t>(ReadLE16(&h[54]));
      }
    } else if (chunk.id == kStrf) {
      if (chunk.size > kMaxFormatBytes) {
        Fail("a stream format block is too large");
        return false;
      }
      if (!ReadBlock(chunk.dataOffset, chunk.size, stream.format)) break;
    } else if (chunk.id == kIndx && chunk.size <= kMaxIndexBytes) {
      if (!ReadBlock(chunk.dataOffset, chunk.size, superIndex)) superIndex.clear();
    }
  }
  // Streams keep their place even when their headers are unusable: chunk ids
  // number them in this order.
  streams_.push_back(std::move(stream));
  superIndexes_.push_back(std::move(superIndex));
  return true;
}

void AviFile::AddChunk(uint32_t id, uint64_t offset, uint32_t size, bool keyFrame) {
  const int number = StreamOfChunkId(id);
  if (number < 0 || static_cast<size_t>(number) >= streams_.size() || IsPaletteChange(id)) return;
  if (size > kMaxChunkBytes || offset > source_->Size() || size > source_->Size() - offset) return;
  streams_[number].chunks.push_back({offset, size, keyFrame});
}

bool AviFile::IndexFromIdx1() {
  std::vector<uint8_t> index;
  if (moviLists_.empty() || idx1Size_ > kMaxIndexBytes || !ReadBlock(idx1Offset_, idx1Size_ / 16 * 16, index))
    return false;
  const size_t entries = index.size() / 16;
  // Offsets count from the 'movi' code in most files and from the file's
  // start in some: the first entry's chunk id tells which.
  uint64_t base = moviLists_.front().nStart;
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* e = &index[i * 16];
    if (ReadLE32(e + 4) & kIdx1List) continue;
    uint8_t id[4];
    const uint64_t offset = ReadLE32(e + 8);
    if (source_->ReadAt(base + offset, id, 4) && ReadLE32(id) == ReadLE32(e)) break;
    if (source_->ReadAt(offset, id, 4) && ReadLE32(id) == ReadLE32(e)) base = 0;
    break;
  }
  for (auto& stream : streams_) stream.chunks.clear();
  for (size_t i = 0; i < entries; ++i) {
    const uint8_t* e = &index[i * 16];
    const uint32_t flags = ReadLE32(e + 4);
    if (flags & kIdx1List) continue;
    AddChunk(ReadLE32(e), base + ReadLE32(e + 8) + 8, ReadLE32(e + 12), (flags & kIdx1KeyFrame) != 0);
  }
  const bool any = std::any_of(streams_.begin(), streams_.end(), [](auto& s) { return !s.chunks.empty(); });
  if (any) {
    indexKind_ = AviIndexKind::Idx1;
    for (auto& stream : streams_) stream.bKeyFramesKnown = true;
  }
  return any;
}

bool AviFile::ReadStandardIndex(uint64_t offset, AviStream& stream) {
  // offset names the 'ix##' chunk header; the index body follows it.
  ChunkHeader chunk{};
  if (!ReadChunkHeader(offset, source_->Size(), chunk)) return false;
  std::vector<uint8_t> body;
  if (chunk.size < 24 || chunk.size > kMaxIndexBytes || !ReadBlock(chunk.dataOffset, chunk.size, body)) return false;
  if (ReadLE16(&body[0]) != 2 || body[3] != kIndexOfChunks) return false;
  const uint64_t entries = std::min<uint64_t>(ReadLE32(&body[4]), (body.size() - 24) / 8);
  const uint64_t base = ReadLE64(&body[12]);
  const uint32_t id = ReadLE32(&body[8]);
  if (IsPaletteChange(id)) return true;
  for (uint64_t i = 0; i < entries; ++i) {
    const uint8_t* e = &body[24 + i * 8];
    const uint32_t sizeField = ReadLE32(e + 4);
    const uint64_t dataOffset = base + ReadLE32(e);
    const uint32_t chunkSize = sizeField & ~kStandardIndexNotKey;
    if (dataOffset < base || chunkSize > kMaxChunkBytes || dataOffset > source_->Size() ||
        chunkSize > source_->Size() - dataOffset)
      continue;
    stream.chunks.push_back({dataOffset, chunkSize, (sizeField & kStandardIndexNotKey) == 0});
  }
  return true;
}

// Used only when every stream has a super index that leads to readable
// standard indexes; otherwise the caller falls back to 'idx1' or a scan.
bool AviFile::IndexFromOpenDml() {
  bool any = false;
  for (size_t s = 0; s < streams_.size(); ++s) {
    const std::vector<uint8_t>& super = superIndexes_[s];
    AviStream& stream = streams_[s];
    stream.chunks.clear();
    if (super.size() < 24 || ReadLE16(&super[0]) != 4 || super[3] != kIndexOfIndexes) return false;
    const uint64_t entries = std::min<uint64_t>(ReadLE32(&super[4]), (super.size() - 24) / 16);
    for (uint64_t i = 0; i < entries; ++i)
      if (!ReadStandardIndex(ReadLE64(&super[24 + i * 16]), stream)) return false;
    stream.bKeyFramesKnown = true;
    any = any || !stream.chunks.empty();
  }
  if (any) indexKind_ = AviIndexKind::OpenDml;
  return any;
}

void AviFile::IndexByScanning() {
  for (auto& stream : streams_) {
    stream.chunks.clear();
    stream.bKeyFramesKnown = false;
  }
  for (const MoviList& movi : moviLists_) ScanList(movi.nStart + 4, movi.nEnd, 0);
  // Without an index only the first picture is known to stand alone.
  for (auto& stream : streams_)
    if (!stream.chunks.empty()) stream.chunks.front().bKeyFrame = true;
  indexKind_ = AviIndexKind::Rebuilt;
}

void AviFile::ScanList(uint64_t start, uint64_t end, int depth) {
  ChunkHeader chunk{};
  for (uint64_t position = start; ReadChunkHeader(position, end, chunk);
       position = chunk.dataOffset + chunk.size + (chunk.size & 1)) {
    if (chunk.id == kList) {
      uint8_t type[4];
      if (depth == 0 && chunk.size >= 4 && source_->ReadAt(chunk.dataOffset, type, 4) && ReadLE32(type) == kRec)
        ScanList(chunk.dataOffset + 4, chunk.dataOffset + chunk.size, depth + 1);
      continue;
    }
    AddChunk(chunk.id, chunk.dataOffset, chunk.size, false);
  }
}

void AviFile::FinishIndex() {
  for (auto& stream : streams_) {
    stream.byteStart.assign(1, 0);
    stream.byteStart.reserve(stream.chunks.size() + 1);
    for (const AviChunk& chunk : stream.chunks) stream.byteStart.push_back(stream.byteStart.back() + chunk.nSize);
  }
}

bool AviFile::ReadChunk(size_t stream, size_t chunk, std::vector<uint8_t>& data) {
  if (stream >= streams_.size() || chunk >= streams_[stream].chunks.size()) return false;
  const AviChunk& c = streams_[stream].chunks[chunk];
  return ReadBlock(c.nOffset, c.nSize, data);
}

size_t AviFile::ReadBytes(size_t stream, uint64_t offset, uint8_t* data, size_t count) {
  if (stream >= streams_.size()) return 0;
  const AviStream& s = streams_[stream];
  if (offset >= s.TotalBytes()) return 0;
  // The chunk holding offset: the last whose start is not beyond it.
  size_t chunk = static_cast<size_t>(std::upper_bound(s.byteStart.begin(), s.byteStart.end(), offset) -
                                     s.byteStart.begin()) - 1;
  size_t copied = 0;
  while (copied < count && chunk < s.chunks.size()) {
    const uint64_t within = offset + copied - s.byteStart[chunk];
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(s.chunks[chunk].nSize - within, count - copied));
    if (piece && !source_->ReadAt(s.chunks[chunk].nOffset + within, data + copied, piece)) break;
    copied += piece;
    ++chunk;
  }
  return copied;
}

}  // namespace tovik
