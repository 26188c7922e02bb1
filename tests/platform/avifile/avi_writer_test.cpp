// The RIFF AVI writer: what it writes, our reader and ffprobe read back chunk
// for chunk, in one RIFF part with 'idx1' and in several OpenDML parts; the
// size it projects is the size of the closed file; a failed write still
// leaves a file whose sizes match its chunks.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "platform/avifile/avi_file.h"
#include "platform/avifile/avi_writer.h"
#include "platform/avifile/little_endian.h"
#include "test_support.h"

using tovik::AviFile;
using tovik::AviIndexKind;
using tovik::AviWriter;
using tovik::AviWriterStream;

namespace {

AviWriterStream VideoStream() {
  AviWriterStream s;
  s.header.fccType = tovik::kStreamTypeVideo;
  s.header.fccHandler = tovik::MakeFourCC('D', 'I', 'B', ' ');
  s.header.dwScale = 1;
  s.header.dwRate = 25;
  // An uncompressed 16 x 16 picture, 24 bits.
  s.format = {40, 0, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 0, 3, 0, 0};
  s.format.resize(40, 0);
  s.name = "Video Stream";
  return s;
}

AviWriterStream PcmStream() {
  AviWriterStream s;
  s.header.fccType = tovik::kStreamTypeAudio;
  s.header.dwScale = 4;
  s.header.dwRate = 176400;
  s.header.dwSampleSize = 4;
  s.format = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 0, 0};
  s.name = "Audio Stream";
  return s;
}

// Picture k: every byte k; sound of frame k: 1764 pairs (an odd-sized chunk every third frame).
std::vector<uint8_t> Picture(int k) { return std::vector<uint8_t>(16 * 16 * 3, uint8_t(k)); }
std::vector<uint8_t> Sound(int k) { return std::vector<uint8_t>(k % 3 == 0 ? 7055 : 7056, uint8_t(k + 1)); }

void WriteFrames(AviWriter& writer, int frames) {
  for (int k = 0; k < frames; ++k) {
    const auto picture = Picture(k), sound = Sound(k);
    ASSERT_TRUE(writer.WriteChunk(0, picture.data(), uint32_t(picture.size()), k % 10 == 0)) << writer.Error();
    ASSERT_TRUE(writer.WriteChunk(1, sound.data(), uint32_t(sound.size()), true)) << writer.Error();
  }
}

void ExpectFramesReadBack(const std::filesystem::path& path, int frames, AviIndexKind kind) {
  AviFile file;
  ASSERT_TRUE(file.Open(path.string())) << file.Error();
  EXPECT_EQ(file.IndexKind(), kind);
  ASSERT_EQ(file.StreamCount(), 2u);
  const auto& video = file.Stream(0);
  const auto& audio = file.Stream(1);
  ASSERT_EQ(video.chunks.size(), size_t(frames));
  ASSERT_EQ(audio.chunks.size(), size_t(frames));
  EXPECT_EQ(video.header.dwLength, uint32_t(frames));
  uint64_t soundBytes = 0;
  std::vector<uint8_t> data;
  for (int k = 0; k < frames; ++k) {
    ASSERT_TRUE(file.ReadChunk(0, k, data));
    ASSERT_EQ(data, Picture(k)) << "picture " << k;
    EXPECT_EQ(video.chunks[k].bKeyFrame, k % 10 == 0) << "picture " << k;
    ASSERT_TRUE(file.ReadChunk(1, k, data));
    ASSERT_EQ(data, Sound(k)) << "sound " << k;
    soundBytes += data.size();
  }
  EXPECT_EQ(audio.header.dwLength, uint32_t(soundBytes / 4));
}

std::string FourCC(const std::vector<uint8_t>& bytes, size_t at) {
  return std::string(bytes.begin() + at, bytes.begin() + at + 4);
}

// Where the chunks of one stream are, found by walking every 'movi' list of
// every RIFF part, independent of any index: the data offsets in file order.
std::vector<uint64_t> ChunkPositionsByWalking(const std::vector<uint8_t>& bytes, const std::string& id) {
  std::vector<uint64_t> positions;
  for (size_t part = 0; part + 12 <= bytes.size(); part += 8 + tovik::ReadLE32(&bytes[part + 4])) {
    const size_t partEnd = part + 8 + tovik::ReadLE32(&bytes[part + 4]);
    for (size_t at = part + 12; at + 8 <= partEnd;) {
      const uint32_t size = tovik::ReadLE32(&bytes[at + 4]);
      if (FourCC(bytes, at) == "LIST" && FourCC(bytes, at + 8) == "movi") {
        for (size_t c = at + 12; c + 8 <= at + 8 + size;) {
          const uint32_t chunkSize = tovik::ReadLE32(&bytes[c + 4]);
          if (FourCC(bytes, c) == id) positions.push_back(c + 8);
          c += 8 + chunkSize + (chunkSize & 1);
        }
      }
      at += 8 + size + (size & 1);
    }
  }
  return positions;
}

// The OpenDML header's total frames ('dmlh' in the first part's 'odml' list).
int64_t OpenDmlTotalFrames(const std::vector<uint8_t>& bytes) {
  for (size_t at = 12; at + 12 <= bytes.size() && at < 64 * 1024; ++at)
    if (FourCC(bytes, at) == "dmlh") return tovik::ReadLE32(&bytes[at + 8]);
  return -1;
}

// Every chunk our reader found through the file's index lies where a walk of
// the 'movi' lists finds it, with the size its header states.
void ExpectIndexMatchesTheChunks(const std::filesystem::path& path) {
  const auto bytes = testsupport::ReadFileBytes(path);
  AviFile file;
  ASSERT_TRUE(file.Open(path.string())) << file.Error();
  for (size_t stream = 0; stream < file.StreamCount(); ++stream) {
    SCOPED_TRACE(testing::Message() << "stream " << stream);
    const std::string id = "0" + std::to_string(stream) + (file.Stream(stream).IsVideo() ? "dc" : "wb");
    const std::vector<uint64_t> walked = ChunkPositionsByWalking(bytes, id);
    const auto& chunks = file.Stream(stream).chunks;
    ASSERT_EQ(chunks.size(), walked.size());
    for (size_t k = 0; k < chunks.size(); ++k) {
      ASSERT_EQ(chunks[k].nOffset, walked[k]) << "chunk " << k;
      ASSERT_EQ(chunks[k].nSize, tovik::ReadLE32(&bytes[walked[k] - 4])) << "chunk " << k;
    }
  }
}

TEST(AviWriter, OnePartFileReadsBackWithItsIndexAndItsProjectedSize) {
  testsupport::TempDir dir;
  const auto path = dir / "one.avi";
  AviWriter writer;
  ASSERT_TRUE(writer.Create(path.string(), 40000, 16, 16, {VideoStream(), PcmStream()}));
  WriteFrames(writer, 50);
  const uint64_t projected = writer.ProjectedBytes();
  ASSERT_TRUE(writer.Close()) << writer.Error();
  // The projection counts the standard indexes a second part would need: never short.
  const uint64_t actual = std::filesystem::file_size(path);
  EXPECT_LE(actual, projected);
  EXPECT_GE(actual + 2 * (8 + 24 + 8 * 50), projected);
  ExpectFramesReadBack(path, 50, AviIndexKind::Idx1);
  ExpectIndexMatchesTheChunks(path);

  TOVIK_REQUIRE_TOOLS("ffprobe");
  EXPECT_EQ(testsupport::CountVideoFrames(path), 50);
}

TEST(AviWriter, FileBeyondThePartLimitGoesOnInOpenDmlParts) {
  testsupport::TempDir dir;
  const auto path = dir / "parts.avi";
  AviWriter writer;
  writer.SetPartLimit(64 * 1024);  // about eight frames a part
  ASSERT_TRUE(writer.Create(path.string(), 40000, 16, 16, {VideoStream(), PcmStream()}));
  WriteFrames(writer, 60);
  ASSERT_TRUE(writer.Close()) << writer.Error();
  ExpectFramesReadBack(path, 60, AviIndexKind::OpenDml);
  // Every part is a whole RIFF chunk, each but the first an 'AVIX'.
  const auto bytes = testsupport::ReadFileBytes(path);
  size_t at = 0;
  int parts = 0;
  while (at + 12 <= bytes.size()) {
    ASSERT_EQ(std::string(bytes.begin() + at, bytes.begin() + at + 4), "RIFF");
    EXPECT_EQ(std::string(bytes.begin() + at + 8, bytes.begin() + at + 12), parts == 0 ? "AVI " : "AVIX");
    const uint32_t size = tovik::ReadLE32(&bytes[at + 4]);
    EXPECT_LE(size + 8, 64u * 1024) << "part " << parts;
    at += 8 + size + (size & 1);
    ++parts;
  }
  EXPECT_EQ(at, bytes.size());
  EXPECT_GE(parts, 6);
  EXPECT_EQ(OpenDmlTotalFrames(bytes), 60);
  ExpectIndexMatchesTheChunks(path);

  TOVIK_REQUIRE_TOOLS("ffprobe");
  EXPECT_EQ(testsupport::CountVideoFrames(path), 60);
}

// A write that fails (here: the file-size limit) is reported, and the file
// closed after it holds the chunks written before, with sizes to match.
TEST(AviWriter, FailedWriteLeavesAFileOfTheWholeChunksBefore) {
  testsupport::TempDir dir;
  const auto path = dir / "full.avi";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100 * 1024, 100 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    AviWriter writer;
    if (!writer.Create(path.string(), 40000, 16, 16, {VideoStream(), PcmStream()})) _exit(3);
    bool failed = false;
    for (int k = 0; k < 100 && !failed; ++k) {
      const auto picture = Picture(k), sound = Sound(k);
      failed = !writer.WriteChunk(0, picture.data(), uint32_t(picture.size()), true) ||
               !writer.WriteChunk(1, sound.data(), uint32_t(sound.size()), true);
    }
    const bool closed = writer.Close();
    _exit(failed && !closed && !writer.Error().empty() ? 0 : 4);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const auto bytes = testsupport::ReadFileBytes(path);
  ASSERT_GE(bytes.size(), 12u);
  EXPECT_EQ(tovik::ReadLE32(&bytes[4]) + 8, bytes.size());
  AviFile file;
  ASSERT_TRUE(file.Open(path.string())) << file.Error();
  EXPECT_GT(file.Stream(0).chunks.size(), 5u);
  std::vector<uint8_t> data;
  for (size_t k = 0; k < file.Stream(0).chunks.size(); ++k) {
    ASSERT_TRUE(file.ReadChunk(0, k, data));
    EXPECT_EQ(data, Picture(int(k)));
  }
}

}  // namespace
