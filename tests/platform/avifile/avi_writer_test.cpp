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
