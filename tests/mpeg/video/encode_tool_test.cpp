// The stand-alone harness program: a Y4M from ffmpeg in, an elementary stream
// and the reconstruction out, and ffmpeg agrees with both.
#include <gtest/gtest.h>

#include <cmath>

#include "test_support.h"

using testsupport::ShellQuote;

namespace {

TEST(EncodeTool, Y4mInStreamAndReconstructionOut) {
  TOVIK_REQUIRE_TOOLS("ffmpeg");
  const std::filesystem::path tool = testsupport::BuildDir() / "tools" / "tovik_video_encode";
  ASSERT_TRUE(std::filesystem::exists(tool)) << tool;
  testsupport::TempDir dir;
  const std::string source = (dir / "in.y4m").string(), stream = (dir / "out.m1v").string(),
                    recon = (dir / "recon.yuv").string(), decoded = (dir / "decoded.yuv").string();
  ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=96x64:rate=25 -frames:v 20 "
                "-pix_fmt yuv420p -y " + ShellQuote(source)).exitCode, 0);
  const auto encoded = testsupport::Run(ShellQuote(tool.string()) + " --type 0 --recon " + ShellQuote(recon) +
                           " " + ShellQuote(source) + " " + ShellQuote(stream));
  ASSERT_EQ(encoded.exitCode, 0) << encoded.output;
  EXPECT_NE(encoded.output.find("frames 20 pictures 20 "), std::string::npos) << encoded.output;
  const auto decode = testsupport::Run("ffmpeg -nostdin -v error -xerror -i " + ShellQuote(stream) +
                          " -f rawvideo -pix_fmt yuv420p -fps_mode passthrough -y " + ShellQuote(decoded));
  ASSERT_EQ(decode.exitCode, 0) << decode.output;
  const std::vector<uint8_t> a = testsupport::ReadFileBytes(decoded), b = testsupport::ReadFileBytes(recon);
  ASSERT_EQ(a.size(), 20u * 96 * 64 * 3 / 2);
  ASSERT_EQ(a.size(), b.size());
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  EXPECT_GE(sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * a.size() / sum), 45.0);
}

}  // namespace
