// A lossless 4:2:0 compressor at the source's own size returns the source's
// planes exactly: the writer hands it the decoder's planes, not a picture
// gone through 32-bit RGB and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "e2e_support.h"
#include "test_support.h"

namespace fs = std::filesystem;
using e2e::Convert;
using e2e::Quote;

namespace {

// The decoded 4:2:0 pictures, hashed frame by frame (hashes only).
std::string PlaneHashes(const fs::path& file) {
  return testsupport::Run("ffmpeg -nostdin -v error -i " + Quote(file) +
                          " -map 0:v -pix_fmt yuv420p -f framemd5 - | grep -v '^#' | cut -d, -f6")
      .output;
}

TEST(LosslessPlanes, Utvideo420KeepsTheSourcesPlanesExactly) {
  TOVIK_REQUIRE_TOOLS("ffmpeg");
  testsupport::TempDir dir;
  const fs::path source = dir / "source.mp4", output = dir / "out.avi";
  testsupport::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 1 -c:v libx264 -qp 20 "
                   "-pix_fmt yuv420p " +
                   Quote(source));
  const auto result =
      Convert("-q -y -t avi --codec utvideo --audio none --size 320x240 " + Quote(source) + " -o " + Quote(output));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string expected = PlaneHashes(source);
  ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 25);
  EXPECT_EQ(PlaneHashes(output), expected);
}

}  // namespace
