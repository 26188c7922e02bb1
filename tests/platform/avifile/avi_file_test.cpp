// The RIFF AVI reader: the three ways of finding chunks agree, OpenDML files
// with several RIFF parts read whole, and broken files are refused or read
// within bounds, never crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/avifile/avi_file.h"
#include "riff_builder.h"
#include "test_support.h"

using tovik::AviFile;
using tovik::AviIndexKind;

namespace {

std::unique_ptr<tovik::ByteSource> FromBytes(const std::vector<uint8_t>& bytes) {
  return std::make_unique<tovik::MemoryByteSource>(bytes.data(), bytes.size());
}

// Renames every occurrence of one four-character code (e.g. 'indx' to 'JUNK').
std::vector<uint8_t> Renamed(std::vector<uint8_t> bytes, const char* from, const char* to) {
  for (size_t i = 0; i + 4 <= bytes.size(); ++i)
    if (std::equal(from, from + 4, bytes.begin() + i)) std::copy_n(to, 4, bytes.begin() + i);
  return bytes;
}

// Opens the bytes and reads every chunk of every stream; true when it opened.
bool OpenAndReadAll(const std::vector<uint8_t>& bytes) {
  AviFile file;
  if (!file.Open(FromBytes(bytes))) {
    EXPECT_FALSE(file.Error().empty());
    return false;
  }
  std::vector<uint8_t> data;
  uint8_t scratch[4096];
  for (size_t s = 0; s < file.StreamCount(); ++s) {
    const auto& stream = file.Stream(s);
    EXPECT_EQ(stream.byteStart.size(), stream.chunks.size() + 1);
    for (size_t c = 0; c < stream.chunks.size(); ++c) {
      EXPECT_LE(stream.chunks[c].nOffset + stream.chunks[c].nSize, bytes.size());
      EXPECT_TRUE(file.ReadChunk(s, c, data));
    }
    file.ReadBytes(s, stream.TotalBytes() / 2, scratch, sizeof scratch);
  }
  return true;
}

class AviFileTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!testsupport::HaveTool("ffmpeg")) return;
    dir_ = new testsupport::TempDir;
    const auto path = *dir_ / "sample.avi";
    const auto result = testsupport::Run(
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=64x48:rate=25:duration=0.6 -f lavfi -i "
        "sine=sample_rate=22050:duration=0.6 -c:v mpeg4 -g 5 -c:a pcm_s16le " +
        testsupport::ShellQuote(path.string()));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    sample_ = new std::vector<uint8_t>(testsupport::ReadFileBytes(path));
  }
  static void TearDownTestSuite() {
    delete dir_;
    delete sample_;
    dir_ = nullptr;
    sample_ = nullptr;
  }
  void SetUp() override {
    TOVIK_REQUIRE_TOOLS("ffmpeg");
    ASSERT_NE(sample_, nullptr) << "ffmpeg could not make the sample";
  }
  static testsupport::TempDir* dir_;
  static std::vector<uint8_t>* sample_;
};
testsupport::TempDir* AviFileTest::dir_ = nullptr;
std::vector<uint8_t>* AviFileTest::sample_ = nullptr;

}  // namespace

// ffmpeg writes 'idx1' for files under a gigabyte; the OpenDML indexes are
// covered with built files below.
TEST_F(AviFileTest, Idx1AndScannedIndexesFindTheSameChunks) {
  AviFile idx1, scanned;
  ASSERT_TRUE(idx1.Open(FromBytes(*sample_)));
  ASSERT_TRUE(scanned.Open(FromBytes(Renamed(*sample_, "idx1", "JUNK"))));
  EXPECT_EQ(idx1.IndexKind(), AviIndexKind::Idx1);
  EXPECT_EQ(scanned.IndexKind(), AviIndexKind::Rebuilt);
  ASSERT_EQ(idx1.StreamCount(), 2u);
  const auto& video = idx1.Stream(0);
  EXPECT_TRUE(video.IsVideo());
  EXPECT_EQ(video.chunks.size(), 15u);
  EXPECT_EQ(video.Rate(), 25.0);
  EXPECT_TRUE(idx1.Stream(1).IsAudio());
  EXPECT_EQ(idx1.Stream(1).TotalBytes(), 0.6 * 22050 * 2);
  ASSERT_EQ(scanned.StreamCount(), 2u);
  for (size_t s = 0; s < 2; ++s) {
    const auto& a = idx1.Stream(s).chunks;
    const auto& b = scanned.Stream(s).chunks;
    ASSERT_EQ(a.size(), b.size()) << s;
    for (size_t c = 0; c < a.size(); ++c) {
      EXPECT_EQ(a[c].nOffset, b[c].nOffset) << s << "/" << c;
      EXPECT_EQ(a[c].nSize, b[c].nSize) << s << "/" << c;
    }
  }
  // Key frames every 5 pictures come from the index; a scan knows only the first.
  for (size_t c = 0; c < 15; ++c) EXPECT_EQ(idx1.Stream(0).chunks[c].bKeyFrame, c % 5 == 0) << c;
  EXPECT_TRUE(idx1.Stream(0).bKeyFramesKnown);
  EXPECT_FALSE(scanned.Stream(0).bKeyFramesKnown);
}

TEST_F(AviFileTest, SoundBytesReadAcrossChunkBoundaries) {
  AviFile file;
  ASSERT_TRUE(file.Open(FromBytes(*sample_)));
  const auto& audio = file.Stream(1);
  ASSERT_GE(audio.chunks.size(), 2u);
  std::vector<uint8_t> joined;
  std::vector<uint8_t> chunk;
  for (size_t c = 0; c < audio.chunks.size(); ++c) {
    ASSERT_TRUE(file.ReadChunk(1, c, chunk));
    joined.insert(joined.end(), chunk.begin(), chunk.end());
  }
  const uint64_t across = audio.byteStart[1] - 10;
  std::vector<uint8_t> piece(100);
  ASSERT_EQ(file.ReadBytes(1, across, piece.data(), piece.size()), 100u);
  EXPECT_TRUE(std::equal(piece.begin(), piece.end(), joined.begin() + across));
  EXPECT_EQ(file.ReadBytes(1, joined.size() - 3, piece.data(), piece.size()), 3u);
  EXPECT_EQ(file.ReadBytes(1, joined.size(), piece.data(), piece.size()), 0u);
}

TEST(AviFileOpenDml, ReadsEveryRiffPartThroughTheSuperIndex) {
  const auto bytes = riffbuilder::OpenDmlFile(4, 2, 3);
  AviFile file;
  ASSERT_TRUE(file.Open(FromBytes(bytes))) << file.Error();
  EXPECT_EQ(file.IndexKind(), AviIndexKind::OpenDml);
  ASSERT_EQ(file.StreamCount(), 1u);
  const auto& video = file.Stream(0);
  ASSERT_EQ(video.chunks.size(), 6u);
  std::vector<uint8_t> data;
  for (size_t k = 0; k < 6; ++k) {
    ASSERT_TRUE(file.ReadChunk(0, k, data));
    ASSERT_EQ(data.size(), 32u);
    EXPECT_EQ(data[0], k + 1);
    EXPECT_EQ(video.chunks[k].bKeyFrame, k % 3 == 0);
  }
  // Without the super index, the scan still finds the frames of both parts.
  AviFile scanned;
  ASSERT_TRUE(scanned.Open(FromBytes(Renamed(bytes, "indx", "JUNK"))));
  EXPECT_EQ(scanned.IndexKind(), AviIndexKind::Rebuilt);
  EXPECT_EQ(scanned.Stream(0).chunks.size(), 6u);
}

TEST(AviFileMalformed, EmptyAndForeignFilesAreRefused) {
  const std::vector<std::vector<uint8_t>> inputs = {
      {},
      {'R', 'I', 'F', 'F'},
      {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'},
      {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0xFF, 'A', 'V', 'I', ' '},
  };
  for (const auto& bytes : inputs) EXPECT_FALSE(OpenAndReadAll(bytes)) << bytes.size();
  AviFile file;
  EXPECT_FALSE(file.Open("/nonexistent/file.avi"));
}

TEST_F(AviFileTest, TruncatedFilesOpenWithinBoundsOrAreRefused) {
  size_t opened = 0;
  for (size_t length = 0; length < sample_->size(); length += 61) {
    const std::vector<uint8_t> cut(sample_->begin(), sample_->begin() + length);
    opened += OpenAndReadAll(cut);
  }
  EXPECT_GT(opened, 0u);  // once the headers are complete, the frames so far are found
}

TEST_F(AviFileTest, AbsurdSizesAndCountsAreBounded) {
  struct Patch {
    const char* code;  // the chunk whose fields are overwritten
    int offset;        // from the code
    uint32_t value;
  };
  const Patch patches[] = {
      {"strf", 4, 0xFFFFFFF0u},   // format size
      {"strh", 4, 0xFFFFFFFFu},   // header size
      {"idx1", 4, 0xFFFFFFF0u},   // index size
      {"idx1", 16, 0xFFFFFF00u},  // first entry's offset
      {"idx1", 20, 0xFFFFFF00u},  // first entry's size
      {"movi", -4, 0xFFFFFFF0u},  // the list size before the form type
      {"hdrl", -4, 7u},
      {"RIFF", 4, 0u},
  };
  for (const Patch& p : patches) {
    auto bytes = *sample_;
    const auto at = std::search(bytes.begin(), bytes.end(), p.code, p.code + 4);
    ASSERT_NE(at, bytes.end()) << p.code;
    const size_t where = static_cast<size_t>(at - bytes.begin() + p.offset);
    for (int i = 0; i < 4; ++i) bytes[where + i] = static_cast<uint8_t>(p.value >> (8 * i));
    OpenAndReadAll(bytes);  // must neither crash nor allocate without bound
  }
}

TEST(AviFileMalformed, AbsurdOpenDmlIndexFieldsAreBounded) {
  struct Patch {
    const char* code;
    int offset;
    uint64_t value;
    int bytes;
  };
  const Patch patches[] = {
      {"indx", 12, 0xFFFFFFFFu, 4},           // super index entries in use
      {"indx", 32, 0xFFFFFFFFFFFF0000u, 8},   // first standard index offset
      {"indx", 32, 3, 8},                     // offset into the file header
      {"ix00", 12, 0x7FFFFFFFu, 4},           // standard index entries in use
      {"ix00", 20, 0xFFFFFFFFFFFFFF00u, 8},   // base offset
      {"ix00", 32, 0xFFFFFFF0u, 4},           // first entry's offset
      {"ix00", 36, 0x7FFFFFF0u, 4},           // first entry's size
      {"ix00", 4, 0xFFFFFFF0u, 4},            // chunk size
  };
  for (const Patch& p : patches) {
    auto bytes = riffbuilder::OpenDmlFile(4, 2, 3);
    const auto at = std::search(bytes.begin(), bytes.end(), p.code, p.code + 4);
    ASSERT_NE(at, bytes.end()) << p.code;
    const size_t where = static_cast<size_t>(at - bytes.begin() + p.offset);
    for (int i = 0; i < p.bytes; ++i) bytes[where + i] = static_cast<uint8_t>(p.value >> (8 * i));
    OpenAndReadAll(bytes);
  }
}

TEST_F(AviFileTest, RandomDamageNeverCrashes) {
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    auto bytes = *sample_;
    const int damage = 1 + round % 16;
    for (int i = 0; i < damage; ++i) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
    OpenAndReadAll(bytes);
  }
  std::vector<uint8_t> noise(5000);
  for (auto& b : noise) b = static_cast<uint8_t>(random());
  std::copy_n("RIFF\x88\x13\0\0AVI ", 12, noise.begin());
  OpenAndReadAll(noise);
}
