// Windows Media output through the program: a conversion stopped with Ctrl-C
// ends a playable file, and a folder that cannot be written, a full disk or a
// profile that does not exist are told to the user.
#include <gtest/gtest.h>

#include <cstdlib>

#include "e2e_support.h"

namespace {

using e2e::Quote;

TEST(WindowsMedia, CtrlCLeavesAPlayableFile) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  testsupport::TempDir dir;
  const auto output = dir / "stopped.wmv";
  const std::string file = Quote(output);
  // Interrupted once its progress line counts 100 frames, far from the 3,000 of 120 s.
  const auto result = testsupport::RunInterruptedAfterFrames(
      {(testsupport::BuildDir() / "src/cli/tovik-convert").string(), "testsrc:120", "-t", "wmv", "-y", "-o",
       output.string()},
      100);
  ASSERT_EQ(result.exitCode, 130) << result.output;
  const auto at = result.output.find("Conversion stopped after ");
  ASSERT_NE(at, std::string::npos) << result.output;
  const int frames = std::atoi(result.output.c_str() + at + 25);
  EXPECT_GT(frames, 0);
  EXPECT_LT(frames, 120 * 25);

  const auto decoded = testsupport::Run("ffmpeg -nostdin -v error -xerror -i " + file + " -f null -");
  EXPECT_EQ(decoded.exitCode, 0) << decoded.output;
  EXPECT_EQ(decoded.output, "");
  EXPECT_EQ(testsupport::CountVideoFrames(output), frames);
}

TEST(WindowsMedia, UnwritableFolderFullDiskAndUnknownProfileAreTold) {
  testsupport::TempDir dir;
  const auto program = Quote(testsupport::BuildDir() / "src/cli/tovik-convert");
  const auto missing = dir / "missing" / "out.wmv";
  const auto full = dir / "full.wmv";
  const struct {
    std::string command;
    int exitCode;
    std::string shown;
  } cases[] = {
      {program + " testsrc:2 -t wmv -y -q -o " + Quote(missing), 1,
       "ERROR: Unable to create " + missing.string() + ": No such file or directory."},
      // A file size limit stands for a full disk.
      {"trap '' XFSZ; ulimit -f 200; " + program + " testsrc:20 -t wmv -y -q -o " + Quote(full), 1,
       "ERROR: Unable to write " + full.string() + ": File too large."},
      {program + " testsrc:2 -t asf --profile 99 -y -q -o " + Quote(dir / "x.asf"), 2,
       "ERROR: There is no Windows Media profile '99'. The profiles are:\n 0  Dial-up modem"},
  };
  for (const auto& c : cases) {
    const auto result = testsupport::Run(c.command);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.command << "\n" << result.output;
    EXPECT_NE(result.output.find(c.shown), std::string::npos) << result.output;
    if (c.exitCode == 1) {
      EXPECT_NE(result.output.find("ERROR: Video converting failed."), std::string::npos) << result.output;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "x.asf"));
}

}  // namespace
