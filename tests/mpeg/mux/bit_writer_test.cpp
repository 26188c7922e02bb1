#include "mpeg/mux/bit_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/messages/engine_report.h"
#include "platform/messages/scripted_backend.h"

namespace {

std::vector<uint8_t> TakeAll(BitWriter& writer) {
  std::vector<uint8_t> bytes(static_cast<size_t>(writer.fill));
  EXPECT_EQ(writer.takeBytes(bytes.data(), writer.fill), static_cast<int>(bytes.size()));
  return bytes;
}

class BitWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MPEGEncClearReport();
    ASSERT_TRUE(writer.open());
  }
  ScriptedMessageBackend messages;
  BitWriter writer;
};

TEST_F(BitWriterTest, FullWordStaysStagedUntilTheNextPut) {
  writer.putBits(0xDEADBEEF, 32);
  EXPECT_EQ(writer.used, 32);
  EXPECT_EQ(writer.fill, 0);
  writer.putBits(0x12345678, 32);
  EXPECT_EQ(writer.used, 32);
  EXPECT_EQ(writer.word, 0x12345678u);
  EXPECT_EQ(TakeAll(writer), (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
  EXPECT_EQ(writer.bitCount(), 64.0);
}

TEST_F(BitWriterTest, PacksFieldsAcrossWordBoundaries) {
  // 3 + 13 + 7 + 32 + 1 = 56 bits, two of them crossing a word boundary.
  writer.putBits(0b101, 3);
  writer.putBits(0x1ABC, 13);
  writer.putBits(0x55, 7);
  writer.putBits(0x89ABCDEF, 32);
  writer.putBits(1, 1);
  writer.flush();
  EXPECT_EQ(writer.bitCount(), 56.0);
  uint64_t expected = 0b101;
  expected = (expected << 13) | 0x1ABC;
  expected = (expected << 7) | 0x55;
  expected = (expected << 32) | 0x89ABCDEF;
  expected = (expected << 1) | 1;
  std::vector<uint8_t> want;
  for (int shift = 48; shift >= 0; shift -= 8) want.push_back(static_cast<uint8_t>(expected >> shift));
  EXPECT_EQ(TakeAll(writer), want);
}

TEST_F(BitWriterTest, IgnoresBitsAboveTheFieldWidth) {
  writer.putBits(0xFF, 4);
  writer.putBits(0, 4);
  writer.flush();
  EXPECT_EQ(TakeAll(writer), std::vector<uint8_t>{0xF0});
}

TEST_F(BitWriterTest, AlignWritesNothingOnByteBoundaries) {
  for (int used : {0, 8, 16, 24, 32}) {
    ASSERT_TRUE(writer.open());
    for (int i = 0; i < used / 8; ++i) writer.putBits(0xA5, 8);
    writer.alignBits();
    EXPECT_EQ(writer.used, used) << used;
    EXPECT_EQ(writer.total, used) << used;
  }
  ASSERT_TRUE(writer.open());
  writer.putBits(1, 3);
  writer.alignBits();
  EXPECT_EQ(writer.used, 8);
  EXPECT_EQ(writer.word, 0x20000000u);
}

TEST_F(BitWriterTest, FlushQueuesTheStagedBytesWithoutPadding) {
  writer.putBits(0x000001B7, 32);  // a sequence end code is the last thing of a video stream
  writer.putBits(0x3, 2);
  writer.flush();
  EXPECT_EQ(writer.used, 0);
  EXPECT_EQ(writer.bitCount(), 40.0);
  EXPECT_EQ(TakeAll(writer), (std::vector<uint8_t>{0x00, 0x00, 0x01, 0xB7, 0xC0}));

  // The writer goes on after a flush; nothing is lost or doubled.
  writer.putBits(0xAB, 8);
  writer.flush();
  writer.flush();
  EXPECT_EQ(TakeAll(writer), std::vector<uint8_t>{0xAB});
}

TEST_F(BitWriterTest, TakeBytesBounds) {
  for (uint32_t v = 0; v < 4; ++v) writer.putBits(0x01020304 + v * 0x10101010, 32);
  writer.flush();
  ASSERT_EQ(writer.fill, 16);

  uint8_t out[32] = {};
  EXPECT_EQ(writer.takeBytes(out, 0), 0);
  EXPECT_EQ(writer.takeBytes(out, 5), 5);
  EXPECT_EQ(out[4], 0x11);
  EXPECT_EQ(writer.fill, 11);
  EXPECT_EQ(writer.buffer[0], 0x12);  // the rest moved to the front

  EXPECT_EQ(writer.takeBytes(out, 11), 11);  // exactly fill empties the queue
  EXPECT_EQ(writer.fill, 0);
  EXPECT_EQ(out[10], 0x34);

  writer.putBits(0xCAFEBABE, 32);
  writer.putBits(0x1, 8);
  EXPECT_EQ(writer.takeBytes(out, 32), 4);  // more than fill gives fill
  EXPECT_EQ(writer.takeBytes(out, 32), 0);
  EXPECT_EQ(writer.used, 8);  // staged bits are never taken
}

TEST_F(BitWriterTest, OverflowReportsOnceAndDropsUntilReopened) {
  constexpr int kWords = BitWriter::kQueueBytes / 4;
  for (int i = 0; i < kWords; ++i) writer.putBits(static_cast<uint32_t>(i), 32);
  EXPECT_EQ(writer.fill, BitWriter::kQueueBytes - 4);  // the last word is still staged
  EXPECT_FALSE(writer.failed);
  writer.putBits(0, 32);  // stores the 262,144th word
  EXPECT_TRUE(writer.failed);
  EXPECT_EQ(writer.fill, 0);
  EXPECT_EQ(messages.Texts(MessageKind::Error), std::vector<std::string>{"MPEGEnc: Data buffer full.."});
  EXPECT_EQ(messages.Shown().front().caption, "ERROR");

  for (int i = 0; i < 100; ++i) writer.putBits(7, 32);
  writer.flush();
  EXPECT_EQ(writer.fill, 0);
  EXPECT_EQ(writer.bitCount(), 32.0 * (kWords + 101));
  EXPECT_EQ(messages.Texts(MessageKind::Error).size(), 1u);

  ASSERT_TRUE(writer.open());
  EXPECT_FALSE(writer.failed);
  EXPECT_EQ(writer.bitCount(), 0.0);
}

TEST_F(BitWriterTest, OverflowAfterUnevenTakesNeverWritesPastTheQueue) {
  // Taking odd byte counts leaves `fill` off the word grid; the queue must
  // still refuse a word that no longer fits instead of running past its end.
  constexpr int kWords = BitWriter::kQueueBytes / 4;
  for (int i = 0; i < kWords - 1; ++i) writer.putBits(0x11111111, 32);
  writer.putBits(0x22, 8);  // pushes the last full word into the queue
  uint8_t sink[3];
  writer.takeBytes(sink, 3);
  ASSERT_EQ(writer.fill, BitWriter::kQueueBytes - 7);
  writer.putBits(0x33, 8);
  writer.putBits(0x44, 16);
  writer.putBits(0x55, 8);  // one staged word of 4 bytes, 5 bytes free
  writer.putBits(0x66, 8);
  EXPECT_FALSE(writer.failed);
  EXPECT_EQ(writer.fill, BitWriter::kQueueBytes - 3);
  writer.putBits(0x77777777, 32);  // 4 more bytes cannot fit in 3
  writer.putBits(0x88, 8);
  EXPECT_TRUE(writer.failed);
  EXPECT_EQ(messages.Texts(MessageKind::Error).size(), 1u);
}

// 64 bits at once leave the queue and the staging word exactly as two puts of
// 32 would: from every count of staged bits, and where the queue is about to
// fill up, after takes that left it off the word grid.
TEST_F(BitWriterTest, SixtyFourBitsAtOnceMatchTwoPutsOfThirtyTwo) {
  BitWriter pairs;
  for (const int32_t room : {BitWriter::kQueueBytes, 13, 11, 9, 8, 5}) {
    for (int staged = 0; staged <= 32; ++staged) {
      ASSERT_TRUE(writer.open());
      ASSERT_TRUE(pairs.open());
      // Fill both to `room` bytes short of the end (uneven counts by a take).
      const int32_t start = BitWriter::kQueueBytes - room;
      for (int32_t i = 0; i < start / 4 + 1; ++i) {
        writer.putBits(0x01234567u + uint32_t(i), 32);
        pairs.putBits(0x01234567u + uint32_t(i), 32);
      }
      uint8_t taken[4];
      writer.takeBytes(taken, 4 - start % 4);
      pairs.takeBytes(taken, 4 - start % 4);
      if (staged > 0) {
        writer.putBits(0x5A5A5A5Au, staged);
        pairs.putBits(0x5A5A5A5Au, staged);
      }
      for (const uint64_t value : {0xFEDCBA9876543210ull, 0x8000000000000001ull, 0ull}) {
        writer.putBits64(value);
        pairs.putBits(static_cast<uint32_t>(value >> 32), 32);
        pairs.putBits(static_cast<uint32_t>(value), 32);
        const std::string at = "room " + std::to_string(room) + ", staged " + std::to_string(staged);
        ASSERT_EQ(writer.fill, pairs.fill) << at;
        EXPECT_EQ(writer.failed, pairs.failed) << at;
        EXPECT_EQ(writer.word, pairs.word) << at;
        EXPECT_EQ(writer.used, pairs.used) << at;
        EXPECT_EQ(writer.bitCount(), pairs.bitCount()) << at;
        EXPECT_TRUE(std::equal(writer.buffer, writer.buffer + writer.fill, pairs.buffer)) << at;
      }
    }
  }
}

}  // namespace
