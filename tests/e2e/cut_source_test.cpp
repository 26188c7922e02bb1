// A source file cut short (a copy or download that did not finish: its header
// promises more frames than it holds) is converted as far as it goes and
// reported by every writer: exit 3 and "The source ended at frame N of M.",
// never "successfully completed".
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e_support.h"
#include "test_support.h"

namespace fs = std::filesystem;
using e2e::Convert;
using e2e::Quote;

namespace {

// The first half of file's bytes.
fs::path FirstHalf(const fs::path& file, const fs::path& to) {
  const auto bytes = testsupport::ReadFileBytes(file);
  std::ofstream(to, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size() / 2);
  return to;
}

// N and M of "The source ended at frame N of M."; -1 when not said.
std::pair<int, int> EndedAt(const std::string& output) {
  const size_t at = output.find("WARNING: The source ended at frame ");
  int n = -1, m = -1;
  if (at == std::string::npos || std::sscanf(output.c_str() + at, "WARNING: The source ended at frame %d of %d.", &n, &m) != 2)
    return {-1, -1};
  return {n, m};
}

// "Wrote N frames" of the summary; -1 when absent.
int FramesWritten(const std::string& output) {
  const size_t at = output.find("Wrote ");
  return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + 6);
}

TEST(CutSources, EveryWriterConvertsWhatThereIsAndSaysTheSourceEndedEarly) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  testsupport::TempDir dir;
  // An MP4 whose header (at the front) states 4 s of 29.97 frames/s, and the
  // test AVI (2 s at 25 frames/s, its index at the end).
  const fs::path mp4 = dir / "whole.mp4";
  testsupport::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=30000/1001 -f lavfi -i "
                   "sine=frequency=440:sample_rate=44100 -t 4 -c:v libx264 -preset ultrafast -g 15 -c:a aac "
                   "-movflags +faststart " +
                   Quote(mp4));
  const fs::path sources[] = {mp4, e2e::Inputs::Get().avi};
  const struct {
    std::string type, extension;
  } writers[] = {{"avi", "avi"}, {"wmv", "wmv"}, {"vcd", "mpg"}};
  for (const fs::path& whole : sources) {
    const fs::path cut = FirstHalf(whole, dir / ("cut_" + whole.filename().string()));
    for (const auto& writer : writers) {
      SCOPED_TRACE(whole.filename().string() + " -> " + writer.type);
      const fs::path wholeOut = dir / ("whole." + writer.extension), cutOut = dir / ("cut." + writer.extension);
      const auto fromWhole = Convert("-y -t " + writer.type + " " + Quote(whole) + " -o " + Quote(wholeOut));
      ASSERT_EQ(fromWhole.exitCode, 0) << fromWhole.output;
      EXPECT_EQ(EndedAt(fromWhole.output).first, -1) << fromWhole.output;
      const int promised = FramesWritten(fromWhole.output);

      const auto fromCut = Convert("-y -t " + writer.type + " " + Quote(cut) + " -o " + Quote(cutOut));
      EXPECT_EQ(fromCut.exitCode, 3) << fromCut.output;
      EXPECT_EQ(fromCut.output.find("successfully"), std::string::npos) << fromCut.output;
      const auto [endedAt, of] = EndedAt(fromCut.output);
      // Where it ended, of the frames the whole file gives; the file holds those frames.
      EXPECT_EQ(of, promised) << fromCut.output;
      EXPECT_GT(endedAt, promised / 4) << fromCut.output;
      EXPECT_LT(endedAt, promised * 3 / 4) << fromCut.output;
      EXPECT_EQ(FramesWritten(fromCut.output), endedAt) << fromCut.output;
      EXPECT_EQ(testsupport::CountVideoFrames(cutOut), endedAt);
    }
  }
}

}  // namespace
