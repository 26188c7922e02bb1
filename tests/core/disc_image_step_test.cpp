#include "core/disc_image_step.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/output_type_codes.h"
#include "core/job.h"
#include "platform/messages/scripted_backend.h"
#include "test_support.h"

namespace {

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Fake disc tools that succeed and write one line each to `calls`: the
// program, VIDEO_FORMAT as it saw it, and its arguments.
void WriteFakeTools(const std::filesystem::path& folder, const std::filesystem::path& calls) {
  for (const char* tool : {"vcdimager", "dvdauthor", "genisoimage"}) {
    const auto file = folder / tool;
    std::ofstream(file) << "#!/bin/sh\n"
                        << "printf '%s VIDEO_FORMAT=%s' \"" << tool << "\" \"$VIDEO_FORMAT\" >> '" << calls.string()
                        << "'\n"
                        << "for a in \"$@\"; do printf ' [%s]' \"$a\" >> '" << calls.string() << "'; done\n"
                        << "echo >> '" << calls.string() << "'\n";
    chmod(file.c_str(), 0755);
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

}  // namespace

// What the step hands the tools follows the conversion's own settings: the
// video standard from the frame rate (23.976 with pulldown is NTSC too), the
// kind of Video CD from the type, the chapter marks from frames / rate.
TEST(DiscImageStep, ToolsGetTheStandardTheKindOfDiscAndTheChapterMarksOfTheConversion) {
  const struct {
    int type;
    int rateIndex;
    int frames;
    const char* firstCall;  // the program and VIDEO_FORMAT it saw, then its arguments
  } cases[] = {
      // 7200 / 23.976 = 300.3 s: one mark at 5:00 (7200 / 25 = 288 s would give none).
      {kOutputTypeDVD, 1, 7200, "dvdauthor VIDEO_FORMAT=NTSC [-o] [@] [-t] [-v] [ntsc] [-c] [0,5:00] [@.mpg]"},
      // 9000 / 29.97 = 300.3 s; at 30 frames/s it would be 300 s, no mark.
      {kOutputTypeDVD, 4, 9000, "dvdauthor VIDEO_FORMAT=NTSC [-o] [@] [-t] [-v] [ntsc] [-c] [0,5:00] [@.mpg]"},
      {kOutputTypeDVD, 3, 7501, "dvdauthor VIDEO_FORMAT=PAL [-o] [@] [-t] [-v] [pal] [-c] [0,5:00] [@.mpg]"},
      {kOutputTypeDVD, 3, 7500, "dvdauthor VIDEO_FORMAT=PAL [-o] [@] [-t] [-v] [pal] [-c] [0] [@.mpg]"},
      {kOutputTypeSVCD, 3, 100, "vcdimager VIDEO_FORMAT= [-t] [svcd] [-c] [@.cue] [-b] [@.bin] [@.mpg]"},
      {kOutputTypeSVCD, 4, 100, "vcdimager VIDEO_FORMAT= [-t] [svcd] [-c] [@.cue] [-b] [@.bin] [@.mpg]"},
      {kOutputTypeVCD, 1, 100, "vcdimager VIDEO_FORMAT= [-t] [vcd2] [-c] [@.cue] [-b] [@.bin] [@.mpg]"},
      {kOutputTypeVCD, 3, 100, "vcdimager VIDEO_FORMAT= [-t] [vcd2] [-c] [@.cue] [-b] [@.bin] [@.mpg]"},
  };
  unsetenv("VIDEO_FORMAT");  // what the tools see comes from the step alone
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", rate index " << c.rateIndex);
    testsupport::TempDir dir, tools;
    const auto calls = dir / "calls.txt";
    WriteFakeTools(tools.path(), calls);
    const std::string name = (dir / "film").string();
    _VID_ENC_SETTINGS settings{};
    settings.nOutputType = c.type;
    settings.nFrameRateIndex = c.rateIndex;
    std::strncpy(settings.szOutputFile, (name + ".mpg").c_str(), sizeof settings.szOutputFile - 1);
    tovik::DiscImageRequest request;
    request.name = name;
    std::vector<std::string> made;
    {
      testsupport::PathOnly path(tools.path());
      ScriptedMessageBackend script;
      ASSERT_TRUE(tovik::MakeDiscImageOfConversion(settings, {name + ".mpg"}, c.frames, request, made));
      EXPECT_TRUE(script.Shown().empty());
    }
    const std::vector<std::string> lines = Lines(ReadText(calls));
    ASSERT_FALSE(lines.empty());
    std::string expected = c.firstCall;
    for (size_t at; (at = expected.find('@')) != std::string::npos;) expected.replace(at, 1, name);
    EXPECT_EQ(lines[0], expected);
    if (c.type == kOutputTypeDVD) {
      // The table of contents sees the same standard; the ISO maker does not need it.
      ASSERT_EQ(lines.size(), 3u);
      EXPECT_EQ(lines[1], expected.substr(0, expected.find(" [")) + " [-o] [" + name + "] [-T]");
      EXPECT_EQ(lines[2].rfind("genisoimage", 0), 0u) << lines[2];
    } else {
      EXPECT_EQ(lines.size(), 1u);
    }
  }
}
