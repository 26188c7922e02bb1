// Names on the AVI command line: compressor names in any case, and output
// names that are folders, which -y never removes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e_support.h"
#include "test_support.h"

namespace fs = std::filesystem;
using e2e::Convert;
using e2e::Quote;

namespace {

TEST(AviNames, CompressorNamesInAnyCaseAndFoldersAreNeverReplaced) {
  testsupport::TempDir dir;
  const auto upper = Convert("-q -y -t avi --codec XVID --audio none testsrc:1 -o " + Quote(dir / "upper.avi"));
  EXPECT_EQ(upper.exitCode, 0) << upper.output;

  // A folder where the side WAV file or an old second volume would be.
  fs::create_directories(dir / "side.wav");
  fs::create_directories(dir / "split_02.avi");
  const struct {
    std::string arguments;
    fs::path folder;
  } cases[] = {{"--audio wav -o " + Quote(dir / "side.avi"), dir / "side.wav"},
               {"--audio none --volume 1 -o " + Quote(dir / "split.avi"), dir / "split_02.avi"}};
  for (const auto& c : cases) {
    const auto result = Convert("-q -y -t avi --codec xvid " + c.arguments + " testsrc:1");
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find("ERROR: " + c.folder.string() + " is a folder, not a file: choose another output name."),
              std::string::npos)
        << result.output;
    EXPECT_TRUE(fs::is_directory(c.folder));
  }
}

}  // namespace
