// The program file's two blocks: a full buffer waits until it is written,
// by writeFilledBlock or by the next full buffer or flush, and the bytes
// reach the file in the order appended.
#include "mpeg/mux/program_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "test_support.h"

namespace tovik {
namespace {

TEST(ProgramFile, BytesReachTheFileInOrderWhoeverWritesTheFilledBlock) {
  const testsupport::TempDir dir;
  // Buffers filled, a block larger than the buffer, and a filled block left
  // for the flush.
  const int chunks[] = {100000, 300000, 300000, 300000, 300000, 77, ProgramFile::kBufferBytes + 5,
                        2048,   300000, 300000, 300000, 300000};
  for (const int writeEvery : {0, 1, 5}) {
    SCOPED_TRACE(writeEvery);
    const std::string path = (dir.path() / "out.mpg").string();
    ProgramFile file;
    ASSERT_TRUE(file.create(path, 2048));
    std::vector<uint8_t> expected;
    for (int round = 0; round < 12; ++round) {
      std::vector<uint8_t> bytes(size_t(chunks[round]));
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + round);
      ASSERT_TRUE(file.append(bytes.data(), int(bytes.size())));
      expected.insert(expected.end(), bytes.begin(), bytes.end());
      if (writeEvery && round % writeEvery == 0) {
        ASSERT_TRUE(file.writeFilledBlock());
      }
      EXPECT_EQ(file.bytesAppended(), expected.size());
    }
    ASSERT_TRUE(file.flush());
    file.close();
    EXPECT_TRUE(testsupport::ReadFileBytes(path) == expected);
  }
}

}  // namespace
}  // namespace tovik
