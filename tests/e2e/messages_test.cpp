// What the user reads when the engine asks or refuses, as the program shows
// it: questions answered No on a terminal that cannot ask, and errors. None
// of them leaves an output file behind.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e_support.h"

namespace {

using e2e::Quote;

TEST(EngineMessages, QuestionsAnsweredNoAndRefusalsWriteNothing) {
  testsupport::TempDir dir;
  const auto existing = dir / "existing.mpg";
  testsupport::WriteFileBytes(existing, {1, 2, 3});
  struct Case {
    std::string arguments;
    std::filesystem::path output;
    std::string shown;
    std::string failure = "ERROR: Video converting failed.";
  } cases[] = {
      {"-t mpeg1", existing, "Select Output: " + existing.string() + " already exists\nOverwrite ? No",
       "ERROR: " + existing.string() + " exists; not replaced (-y replaces it)"},
      {"-t vcd --vbv 23", dir / "vcd.mpg",
       "Select Output: 20 is recommended for vbv buffer size when encoding MPEG1 VCD.\n"
       "Watch out for vbv underflow ! Continue ? No"},
      {"-t svcd --vbv 100", dir / "svcd.mpg",
       "Select Output: 112 is recommended for vbv buffer size when encoding MPEG2 SVCD.\n"
       "Watch out for vbv underflow ! Continue ? No"},
      {"-t dvd -y", dir / "missing" / "dvd.mpg",
       "ERROR: MPEGEnc: Unable to open program file " + (dir / "missing" / "dvd.mpg").string() +
           ". (No such file or directory)"},
  };
  for (const Case& c : cases) {
    // stdin is not a terminal: every question is answered No
    const auto result = e2e::Convert("testsrc:1 " + c.arguments + " -o " + Quote(c.output) + " </dev/null");
    EXPECT_EQ(result.exitCode, 1) << c.arguments;
    EXPECT_NE(result.output.find(c.shown), std::string::npos) << c.arguments << "\n" << result.output;
    EXPECT_NE(result.output.find(c.failure), std::string::npos) << result.output;
  }
  EXPECT_EQ(testsupport::ReadFileBytes(existing), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(std::filesystem::exists(dir / "vcd.mpg"));
  EXPECT_FALSE(std::filesystem::exists(dir / "svcd.mpg"));
  EXPECT_FALSE(std::filesystem::exists(dir / "svcd.mpgsvcd"));
}

// Answered Yes, the same question lets the conversion go on with the size given.
TEST(EngineMessages, VbvQuestionAnsweredYesEncodesWithTheGivenSize) {
  E2E_REQUIRE_PEERS();
  testsupport::TempDir dir;
  const auto output = dir / "vbv.mpg";
  const auto result = e2e::Convert("testsrc:2 -t vcd --vbv 23 -y -q -o " + Quote(output));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  e2e::ExpectPlayable(output, e2e::TypeNamed("vcd"), 50, 2.0);
  // vbv_buffer_size in the sequence header: 10 bits across bytes 10 and 11
  const auto bytes = testsupport::ReadFileBytes(output);
  const uint8_t header[] = {0x00, 0x00, 0x01, 0xB3};
  const auto at = std::search(bytes.begin(), bytes.end(), header, header + 4);
  ASSERT_NE(at, bytes.end());
  EXPECT_EQ(((at[10] & 0x1F) << 5) | (at[11] >> 3), 23);
}

}  // namespace
