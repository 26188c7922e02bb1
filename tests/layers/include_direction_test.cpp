#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "include_rules.h"

namespace {

std::map<std::string, std::string> SourceTree() {
  namespace fs = std::filesystem;
  const fs::path root = TOVIK_SOURCE_DIR;
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
    std::ifstream in(entry.path());
    std::ostringstream text;
    text << in.rdbuf();
    files[fs::relative(entry.path(), root).generic_string()] = text.str();
  }
  return files;
}

std::string Report(const std::vector<layers::Violation>& violations) {
  std::string text;
  for (const auto& v : violations) text += "src/" + v.file + " includes \"" + v.include + "\": " + v.why + "\n";
  return text;
}

}  // namespace

TEST(IncludeDirection, EverySourceIncludesOnlyDownward) {
  const auto files = SourceTree();
  ASSERT_GT(files.size(), 100u);
  const auto violations = layers::CheckIncludes(files);
  EXPECT_TRUE(violations.empty()) << Report(violations);
}

TEST(IncludeDirection, PlantedIncludesAreNamed) {
  const struct {
    const char* file;
    const char* text;
    const char* why;  // empty: allowed
  } cases[] = {
      {"media/video_group.h", "#include \"core/job.h\"\n", "media (layer 3) may not use core (layer 4), a layer above it"},
      {"core/encoder.cpp", "#  include \"factory/factory.h\"", "core (layer 4) may not use factory (layer 9), a layer above it"},
      {"platform/ffmpeg/x.cpp", "#include \"platform/avifile/avi_reader.h\"",
       "platform/ffmpeg (layer 2) may not use its sibling platform/avifile (layer 2)"},
      {"writers/avi/x.cpp", "#include \"mpeg/mux/bit_writer.h\"", "writers/avi may not use another engine's mpeg/mux"},
      {"mpeg/front/x.cpp", "#include \"mpeg/video/video_encoder.h\"", ""},
      {"cli/run.cpp", "#include \"factory/factory.h\"\n#include <vector>", ""},
      {"media/x.cpp", "// #include \"core/job.h\" in a comment\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto violations = layers::CheckIncludes({{c.file, c.text}});
    if (!*c.why) {
      EXPECT_TRUE(violations.empty()) << Report(violations);
      continue;
    }
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_EQ(violations[0].file, c.file);
    EXPECT_EQ(violations[0].why, c.why);
  }
  const auto unknown = layers::CheckIncludes({{"gadgets/x.cpp", ""}});
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_EQ(unknown[0].why, "its folder has no place in the layer table");
}
