#include "mpeg/mux/bit_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/messages/engine_report.h"
#include "platform/messages/scripted_backend.h"
#include "test_support.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFileBytes;

class BitReaderTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const auto file = dir / name;
    WriteFileBytes(file, bytes);
    return file.string();
  }
  ScriptedMessageBackend messages;
  TempDir dir;
  BitReader reader;
};

TEST_F(BitReaderTest, ReadsBitsMostSignificantFirst) {
  ASSERT_TRUE(reader.open(Write("a.bin", {0xA5, 0x0F, 0xFF, 0x00, 0x12, 0x34, 0x56, 0x78})));
  uint32_t v = 0;
  ASSERT_TRUE(reader.getBit(v));
  EXPECT_EQ(v, 1u);
  ASSERT_TRUE(reader.getBits(v, 3));
  EXPECT_EQ(v, 0b010u);
  ASSERT_TRUE(reader.getBits(v, 12));
  EXPECT_EQ(v, 0x50Fu);
  ASSERT_TRUE(reader.getBits(v, 16));
  EXPECT_EQ(v, 0xFF00u);
  ASSERT_TRUE(reader.getBits(v, 32));
  EXPECT_EQ(v, 0x12345678u);
  EXPECT_EQ(reader.bitPosition(), 64.0);
  EXPECT_TRUE(reader.atEnd());
  EXPECT_FALSE(reader.getBit(v));
  EXPECT_FALSE(reader.seekSync(0x12345678, 32));
}

TEST_F(BitReaderTest, FileOfExactlyOneBlockEndsAfterItsLastBit) {
  std::vector<uint8_t> bytes(BitReader::kBlockBytes, 0);
  bytes.back() = 0x01;
  ASSERT_TRUE(reader.open(Write("block.bin", bytes)));
  uint32_t v = 0;
  for (int i = 0; i < BitReader::kBlockBytes - 1; ++i) ASSERT_TRUE(reader.getBits(v, 8));
  ASSERT_TRUE(reader.getBits(v, 7));
  EXPECT_FALSE(reader.atEnd());
  ASSERT_TRUE(reader.getBit(v));
  EXPECT_EQ(v, 1u);
  EXPECT_TRUE(reader.atEnd());
  EXPECT_FALSE(reader.getBit(v));
  EXPECT_EQ(reader.bitPosition(), 8.0 * BitReader::kBlockBytes);
  EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(BitReaderTest, SeekSyncFindsBytePatternsAcrossBlocks) {
  // Start codes straddling the block boundary and sitting right after it.
  std::vector<uint8_t> bytes(BitReader::kBlockBytes + 16, 0xEE);
  const size_t first = BitReader::kBlockBytes - 2;
  const uint8_t code[] = {0x00, 0x00, 0x01, 0xB2};
  for (size_t i = 0; i < 4; ++i) bytes[first + i] = code[i];
  for (size_t i = 0; i < 4; ++i) bytes[first + 6 + i] = code[i];
  ASSERT_TRUE(reader.open(Write("two.bin", bytes)));

  uint32_t v = 0;
  ASSERT_TRUE(reader.getBits(v, 3));  // the search aligns first
  ASSERT_TRUE(reader.seekSync(0x000001B2, 32));
  EXPECT_EQ(reader.bitPosition() / 8, static_cast<double>(first + 4));
  ASSERT_TRUE(reader.seekSync(0x000001B2, 32));
  EXPECT_EQ(reader.bitPosition() / 8, static_cast<double>(first + 10));
  EXPECT_FALSE(reader.seekSync(0x000001B2, 32));
  EXPECT_TRUE(reader.atEnd());
}

TEST_F(BitReaderTest, SeekSyncMovesInWholeBytes) {
  // 0x000001B3 shifted right by one bit: present in the bits, not on a byte boundary.
  ASSERT_TRUE(reader.open(Write("odd.bin", {0xFF, 0x00, 0x00, 0x00, 0xD9, 0x80, 0xFF})));
  EXPECT_FALSE(reader.seekSync(0x000001B3, 32));

  // Shorter patterns compare only their own bits.
  ASSERT_TRUE(reader.open(Write("short.bin", {0x47, 0x00, 0x00, 0x01, 0xC0, 0x11})));
  ASSERT_TRUE(reader.seekSync(0x000001, 24));
  EXPECT_EQ(reader.bitPosition(), 32.0);
  uint32_t v = 0;
  ASSERT_TRUE(reader.getBits(v, 8));
  EXPECT_EQ(v, 0xC0u);
}

TEST_F(BitReaderTest, OpenFailuresAreReportedWithThePath) {
  const std::string missing = (dir / "missing.bin").string();
  EXPECT_FALSE(reader.open(missing));
  const std::string empty = Write("empty.bin", {});
  EXPECT_FALSE(reader.open(empty));
  uint32_t v = 0;
  EXPECT_FALSE(reader.getBit(v));
  EXPECT_EQ(messages.Texts(MessageKind::Error),
            (std::vector<std::string>{"MPEGEnc: Unable to open file " + missing + " for reading.",
                                      "MPEGEnc: Unable to read from file " + empty + "."}));
  EXPECT_EQ(MPEGEncLastError(), "MPEGEnc: Unable to read from file " + empty + ".");
}

}  // namespace
