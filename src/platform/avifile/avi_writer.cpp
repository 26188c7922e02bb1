#include "platform/avifile/avi_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace tovik {
namespace {

constexpr uint32_t kRiff = MakeFourCC('R', 'I', 'F', 'F');
constexpr uint32_t kList = MakeFourCC('L', 'I', 'S', 'T');
constexpr uint32_t kJunk = MakeFourCC('J', 'U', 'N', 'K');
constexpr uint32_t kAviFlagHasIndex = 0x10;
constexpr uint32_t kAviFlagInterleaved = 0x100;
constexpr uint32_t kIndexFlagKeyFrame = 0x10;
constexpr uint32_t kNotKeyFrameBit = 0x80000000u;
constexpr uint32_t kMainHeaderBytes = 56;
constexpr uint32_t kStreamHeaderBytes = 56;
constexpr uint32_t kSuperIndexBytes = 24 + 16 * AviWriter::kMaxParts;
constexpr uint32_t kDmlhBytes = 248;
constexpr uint32_t kStandardIndexHeaderBytes = 24;

// Little-endian bytes of the header records, built in memory.
class Bytes {
 public:
  void U8(uint8_t v) { data.push_back(v); }
  void U16(uint16_t v) {
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    U16(uint16_t(v));
    U16(uint16_t(v >> 16));
  }
  void U64(uint64_t v) {
    U32(uint32_t(v));
    U32(uint32_t(v >> 32));
  }
  void Append(const std::vector<uint8_t>& more) { data.insert(data.end(), more.begin(), more.end()); }
  void Zeros(size_t n) { data.insert(data.end(), n, 0); }
  std::vector<uint8_t> data;
};

uint32_t ChunkIdOf(size_t stream, const AviStreamHeader& header) {
  const char tens = char('0' + stream / 10), ones = char('0' + stream % 10);
  if (header.fccType == kStreamTypeVideo) return MakeFourCC(tens, ones, 'd', 'c');
  return MakeFourCC(tens, ones, 'w', 'b');
}

uint32_t StandardIndexIdOf(size_t stream) {
  return MakeFourCC('i', 'x', char('0' + stream / 10), char('0' + stream % 10));
}

uint32_t Padded(uint32_t size) { return size + (size & 1); }

void StreamHeaderBytes(Bytes& b, const AviStreamHeader& h) {
  b.U32(h.fccType);
  b.U32(h.fccHandler);
  b.U32(h.dwFlags);
  b.U16(h.wPriority);
  b.U16(h.wLanguage);
  b.U32(h.dwInitialFrames);
  b.U32(h.dwScale);
  b.U32(h.dwRate);
  b.U32(h.dwStart);
  b.U32(h.dwLength);
  b.U32(h.dwSuggestedBufferSize);
  b.U32(h.dwQuality);
  b.U32(h.dwSampleSize);
  b.U16(uint16_t(h.rcLeft));
  b.U16(uint16_t(h.rcTop));
  b.U16(uint16_t(h.rcRight));
  b.U16(uint16_t(h.rcBottom));
}

uint32_t Clamp32(uint64_t v) { return uint32_t(std::min<uint64_t>(v, 0xFFFFFFFFu)); }

}  // namespace

AviWriter::~AviWriter() {
  if (file_) std::fclose(file_);
}

bool AviWriter::Fail(const std::string& why) {
  if (error_.empty()) error_ = why;
  return false;
}

bool AviWriter::Put(const void* data, size_t size) {
  if (!file_) return Fail("The AVI file is not open.");
  if (size && std::fwrite(data, 1, size, file_) != size)
    return Fail(std::string("Cannot write the AVI file: ") + std::strerror(errno));
  position_ += size;
  return true;
}

bool AviWriter::Put32(uint32_t value) {
  Bytes b;
  b.U32(value);
  return Put(b.data.data(), 4);
}

bool AviWriter::PutChunkHeader(uint32_t id, uint32_t size) { return Put32(id) && Put32(size); }

// Header fields are written in place, past the stream's buffer.
bool AviWriter::PatchAt(uint64_t offset, const std::vector<uint8_t>& bytes) {
  if ((file_ && std::fflush(file_) != 0) || patchFd_ < 0 ||
      pwrite(patchFd_, bytes.data(), bytes.size(), off_t(offset)) != ssize_t(bytes.size()))
    return Fail(std::string("Cannot write the AVI file: ") + std::strerror(errno));
  return true;
}

bool AviWriter::Create(const std::string& path, uint32_t microSecondsPerFrame, int32_t width, int32_t height,
                       const std::vector<AviWriterStream>& streams) {
  if (file_) return Fail("The AVI file is already open.");
  if (streams.empty() || streams.size() > 99) return Fail("An AVI file needs 1 to 99 streams.");
  error_.clear();
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return Fail(std::string("Cannot create the AVI file: ") + std::strerror(errno));
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
  patchFd_ = fileno(file_);
  microSecondsPerFrame_ = microSecondsPerFrame;
  firstVideo_ = SIZE_MAX;
  position_ = chunksEnd_ = 0;
  firstPartFrames_ = 0;
  totalFrames_ = 0;
  idx1_.clear();
  idx1Ids_.clear();
  width_ = width;
  height_ = height;
  streams_.clear();
  for (size_t i = 0; i < streams.size(); ++i) {
    StreamState state;
    state.info = streams[i];
    state.nChunkId = ChunkIdOf(i, streams[i].header);
    if (streams[i].header.fccType == kStreamTypeVideo && firstVideo_ == SIZE_MAX) firstVideo_ = i;
    streams_.push_back(std::move(state));
  }

  // The header: sizes and lengths are patched at close.
  Bytes h;
  h.U32(kRiff);
  h.U32(0);
  h.U32(MakeFourCC('A', 'V', 'I', ' '));
  h.U32(kList);
  const size_t hdrlSizeAt = h.data.size();
  h.U32(0);
  h.U32(MakeFourCC('h', 'd', 'r', 'l'));
  h.U32(MakeFourCC('a', 'v', 'i', 'h'));
  h.U32(kMainHeaderBytes);
  mainHeaderOffset_ = h.data.size();
  h.Zeros(kMainHeaderBytes);
  for (StreamState& s : streams_) {
    h.U32(kList);
    const size_t strlSizeAt = h.data.size();
    h.U32(0);
    h.U32(MakeFourCC('s', 't', 'r', 'l'));
    h.U32(MakeFourCC('s', 't', 'r', 'h'));
    h.U32(kStreamHeaderBytes);
    s.nHeaderOffset = h.data.size();
    StreamHeaderBytes(h, s.info.header);
    h.U32(MakeFourCC('s', 't', 'r', 'f'));
    h.U32(uint32_t(s.info.format.size()));
    h.Append(s.info.format);
    if (s.info.format.size() & 1) h.U8(0);
    // Room for the super index, used when the file needs a second part.
    s.nIndexRoomOffset = h.data.size();
    h.U32(kJunk);
    h.U32(kSuperIndexBytes);
    h.Zeros(kSuperIndexBytes);
    if (!s.info.name.empty()) {
      const uint32_t nameBytes = uint32_t(s.info.name.size() + 1);
      h.U32(MakeFourCC('s', 't', 'r', 'n'));
      h.U32(nameBytes);
      h.data.insert(h.data.end(), s.info.name.begin(), s.info.name.end());
      h.U8(0);
      if (nameBytes & 1) h.U8(0);
    }
    const uint32_t strlSize = uint32_t(h.data.size() - strlSizeAt - 4);
    std::memcpy(&h.data[strlSizeAt], &strlSize, 4);
  }
  h.U32(kList);
  h.U32(4 + 8 + kDmlhBytes);
  h.U32(MakeFourCC('o', 'd', 'm', 'l'));
  h.U32(MakeFourCC('d', 'm', 'l', 'h'));
  h.U32(kDmlhBytes);
  odmlRoomOffset_ = h.data.size();
  h.Zeros(kDmlhBytes);
  const uint32_t hdrlSize = uint32_t(h.data.size() - hdrlSizeAt - 4);
  std::memcpy(&h.data[hdrlSizeAt], &hdrlSize, 4);

  partStart_ = 0;
  parts_ = 1;
  if (!Put(h.data.data(), h.data.size())) return false;
  if (!PutChunkHeader(kList, 0)) return false;
  moviStart_ = position_;
  if (!Put32(MakeFourCC('m', 'o', 'v', 'i'))) return false;
  chunksEnd_ = position_;
  return true;
}

uint64_t AviWriter::PendingIndexBytes() const {
  // The standard indexes are counted whether or not the file will need them,
  // so the projection never falls short.
  uint64_t bytes = 0;
  for (const StreamState& s : streams_) bytes += 8 + kStandardIndexHeaderBytes + 8 * s.partChunks.size();
  if (parts_ == 1) bytes += 8 + 16 * idx1_.size();
  return bytes;
}

uint64_t AviWriter::ProjectedBytes() const { return position_ + PendingIndexBytes(); }

uint64_t AviWriter::ChunkCost(uint32_t size) const {
  return 8 + Padded(size) + 8 + (parts_ == 1 ? 16 : 0);
}

bool AviWriter::WriteChunk(size_t stream, const uint8_t* data, uint32_t size, bool keyFrame) {
  if (!file_) return Fail("The AVI file is not open.");
  if (stream >= streams_.size()) return Fail("No such AVI stream.");
  if (size > 0x7FFFFFFFu) return Fail("An AVI chunk is too large.");
  const bool partHasChunks = std::any_of(streams_.begin(), streams_.end(),
                                         [](const StreamState& s) { return !s.partChunks.empty(); });
  if (partHasChunks && position_ - partStart_ + PendingIndexBytes() + ChunkCost(size) > partLimit_) {
    if (parts_ >= kMaxParts) return Fail("The AVI file has reached its largest size.");
    if (!EndPart(false) || !BeginPart()) return false;
  }
  StreamState& s = streams_[stream];
  const IndexEntry entry{position_, size, keyFrame};
  if (!PutChunkHeader(s.nChunkId, size) || !Put(data, size)) return false;
  if ((size & 1) && !Put("", 1)) return false;
  s.partChunks.push_back(entry);
  if (parts_ == 1) {
    idx1_.push_back(entry);
    idx1Ids_.push_back(s.nChunkId);
  }
  s.nBytes += size;
  s.nPartBytes += size;
  ++s.nChunks;
  ++s.nPartChunks;
  s.nMaxChunk = std::max(s.nMaxChunk, size);
  if (stream == firstVideo_) {
    ++totalFrames_;
    if (parts_ == 1) ++firstPartFrames_;
  }
  chunksEnd_ = position_;
  return true;
}

bool AviWriter::WriteStandardIndexes() {
  for (size_t i = 0; i < streams_.size(); ++i) {
    StreamState& s = streams_[i];
    if (s.partChunks.empty()) continue;
    Bytes b;
    const uint32_t size = kStandardIndexHeaderBytes + 8 * uint32_t(s.partChunks.size());
    b.U32(StandardIndexIdOf(i));
    b.U32(size);
    b.U16(2);  // longs per entry
    b.U8(0);   // sub-type
    b.U8(1);   // an index of chunks
    b.U32(uint32_t(s.partChunks.size()));
    b.U32(s.nChunkId);
    b.U64(moviStart_);
    b.U32(0);
    for (const IndexEntry& e : s.partChunks) {
      b.U32(uint32_t(e.nOffset + 8 - moviStart_));
      b.U32(e.nSize | (e.bKeyFrame ? 0 : kNotKeyFrameBit));
    }
    s.partIndexes.push_back({position_, size + 8, Clamp32(s.Length(s.nPartBytes, s.nPartChunks))});
    if (!Put(b.data.data(), b.data.size())) return false;
  }
  return true;
}

bool AviWriter::WriteIdx1() {
  Bytes b;
  b.U32(MakeFourCC('i', 'd', 'x', '1'));
  b.U32(uint32_t(16 * idx1_.size()));
  for (size_t i = 0; i < idx1_.size(); ++i) {
    b.U32(idx1Ids_[i]);
    b.U32(idx1_[i].bKeyFrame ? kIndexFlagKeyFrame : 0);
    b.U32(uint32_t(idx1_[i].nOffset - moviStart_));
    b.U32(idx1_[i].nSize);
  }
  return Put(b.data.data(), b.data.size());
}

bool AviWriter::EndPart(bool last) {
  const bool openDml = !last || parts_ > 1;
  if (openDml && !WriteStandardIndexes()) return false;
  Bytes moviSize;
  moviSize.U32(uint32_t(position_ - moviStart_));
  if (!PatchAt(moviStart_ - 4, moviSize.data)) return false;
  if (parts_ == 1 && !WriteIdx1()) return false;
  Bytes riffSize;
  riffSize.U32(uint32_t(position_ - partStart_ - 8));
  if (!PatchAt(partStart_ + 4, riffSize.data)) return false;
  for (StreamState& s : streams_) {
    s.partChunks.clear();
    s.nPartBytes = 0;
    s.nPartChunks = 0;
  }
  return true;
}

bool AviWriter::BeginPart() {
  ++parts_;
  partStart_ = position_;
  if (!PutChunkHeader(kRiff, 0) || !Put32(MakeFourCC('A', 'V', 'I', 'X')) || !PutChunkHeader(kList, 0)) return false;
  moviStart_ = position_;
  if (!Put32(MakeFourCC('m', 'o', 'v', 'i'))) return false;
  chunksEnd_ = position_;
  return true;
}

bool AviWriter::FinishHeaders() {
  uint32_t largest = 0;
  for (const StreamState& s : streams_) largest = std::max(largest, s.nMaxChunk);
  Bytes avih;
  avih.U32(microSecondsPerFrame_);
  avih.U32(0);  // maximum data rate: not known
  avih.U32(0);
  avih.U32(kAviFlagHasIndex | kAviFlagInterleaved);
  avih.U32(firstPartFrames_);
  avih.U32(0);
  avih.U32(uint32_t(streams_.size()));
  avih.U32(largest);
  avih.U32(uint32_t(width_));
  avih.U32(uint32_t(height_));
  avih.Zeros(16);
  if (!PatchAt(mainHeaderOffset_, avih.data)) return false;

  for (size_t i = 0; i < streams_.size(); ++i) {
    StreamState& s = streams_[i];
    AviStreamHeader header = s.info.header;
    header.dwLength = Clamp32(s.Length(s.nBytes, s.nChunks));
    header.dwSuggestedBufferSize = s.nMaxChunk;
    Bytes strh;
    StreamHeaderBytes(strh, header);
    if (!PatchAt(s.nHeaderOffset, strh.data)) return false;
    if (parts_ == 1) continue;
    Bytes indx;
    indx.U32(MakeFourCC('i', 'n', 'd', 'x'));
    indx.U32(kSuperIndexBytes);
    indx.U16(4);  // longs per entry
    indx.U8(0);
    indx.U8(0);  // an index of indexes
    indx.U32(uint32_t(s.partIndexes.size()));
    indx.U32(s.nChunkId);
    indx.Zeros(12);
    for (const PartIndex& p : s.partIndexes) {
      indx.U64(p.nOffset);
      indx.U32(p.nSize);
      indx.U32(p.nDuration);
    }
    indx.Zeros(16 * (kMaxParts - s.partIndexes.size()));
    if (!PatchAt(s.nIndexRoomOffset, indx.data)) return false;
  }
  Bytes dmlh;
  dmlh.U32(Clamp32(totalFrames_));
  return PatchAt(odmlRoomOffset_, dmlh.data);
}

// After a failed write (a full disk): the file ends after the last whole
// chunk, its sizes say so, and readers rebuild the index by walking 'movi'.
void AviWriter::Salvage(uint64_t end) {
  // Whatever the stream still buffers is given up: the file is cut after the
  // last whole chunk and its sizes patched through a descriptor of its own.
  patchFd_ = dup(fileno(file_));
  std::fclose(file_);
  file_ = nullptr;
  // What reached the disk may stop inside a chunk: end after the last whole one.
  struct stat status;
  if (patchFd_ >= 0 && fstat(patchFd_, &status) == 0 && uint64_t(status.st_size) < end) {
    const uint64_t onDisk = uint64_t(status.st_size);
    end = moviStart_ + 4;
    for (const StreamState& s : streams_)
      for (const IndexEntry& e : s.partChunks)
        if (e.nOffset + 8 + Padded(e.nSize) <= onDisk) end = std::max(end, e.nOffset + 8 + Padded(e.nSize));
  }
  if (patchFd_ >= 0 && ftruncate(patchFd_, off_t(end)) == 0) {
    position_ = end;
    Bytes moviSize, riffSize;
    moviSize.U32(uint32_t(end - moviStart_));
    riffSize.U32(uint32_t(end - partStart_ - 8));
    for (StreamState& s : streams_) s.partIndexes.clear();
    parts_ = 1;  // no super indexes: they could point past the end
    PatchAt(moviStart_ - 4, moviSize.data) && PatchAt(partStart_ + 4, riffSize.data) && FinishHeaders();
  }
  if (patchFd_ >= 0) close(patchFd_);
  patchFd_ = -1;
}

bool AviWriter::Close() {
  if (!file_) return error_.empty();
  bool ok = error_.empty() && EndPart(true) && FinishHeaders();
  if (ok && std::fflush(file_) != 0) ok = Fail(std::string("Cannot write the AVI file: ") + std::strerror(errno));
  if (!ok) {
    Salvage(chunksEnd_);
    return false;
  }
  if (std::fclose(file_) != 0) ok = Fail(std::string("Cannot write the AVI file: ") + std::strerror(errno));
  file_ = nullptr;
  patchFd_ = -1;
  return ok;
}

}  // namespace tovik
