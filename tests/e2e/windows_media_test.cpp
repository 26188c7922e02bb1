// Windows Media output through the program: sound and picture meet on the
// stream's own stamps, a conversion stopped with Ctrl-C ends a playable file,
// and a folder that cannot be written, a full disk or a profile that does not
// exist are told to the user.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <utility>

#include "e2e_support.h"

namespace {

using e2e::Quote;

// The lines ffprobe prints for the decoded frames of one stream, as csv.
std::vector<std::string> FrameEntries(const std::filesystem::path& file, const char* stream, const char* entries) {
  std::istringstream lines(testsupport::Run(std::string("ffprobe -v error -select_streams ") + stream +
                                            " -show_entries frame=" + entries + " -of csv=p=0 " + Quote(file))
                               .output);
  std::vector<std::string> out;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// White frames and tone onsets, each at the time its own decoded frame is
// stamped with: a picture's time is its stamp, a sample's the stamp of the
// sound frame holding it plus its place there. A sound stamp that leaves out
// the silence put in front of the first sound shows here as late beeps.
e2e::SyncMarks MeasureSyncOnStamps(const std::filesystem::path& file) {
  e2e::SyncMarks marks;
  const std::vector<std::string> pictureTimes = FrameEntries(file, "v:0", "pts_time");
  const auto grey = file.string() + ".grey";
  testsupport::Run("ffmpeg -nostdin -v error -y -i " + Quote(file) +
                   " -map 0:v -vf scale=8:8 -pix_fmt gray -fps_mode passthrough -f rawvideo " + Quote(grey));
  const auto pixels = testsupport::ReadFileBytes(grey);
  EXPECT_EQ(pixels.size(), pictureTimes.size() * 64);
  for (size_t k = 0; k < pictureTimes.size() && (k + 1) * 64 <= pixels.size(); ++k) {
    int sum = 0;
    for (size_t i = 0; i < 64; ++i) sum += pixels[k * 64 + i];
    if (sum / 64 > 150) marks.whiteFrames.push_back(std::stod(pictureTimes[k]));
  }

  const int rate = std::atoi(
      testsupport::Run("ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate -of csv=p=0 " + Quote(file))
          .output.c_str());
  EXPECT_GT(rate, 0);
  if (rate <= 0) return marks;
  std::vector<std::pair<double, int64_t>> soundFrames;  // stamp, first sample
  int64_t samples = 0;
  for (const std::string& line : FrameEntries(file, "a:0", "pts_time,nb_samples")) {
    const size_t comma = line.find(',');
    // The decoder's last frames may come unstamped: they follow the one before.
    const double stamp = line.compare(0, 3, "N/A") != 0 ? std::stod(line.substr(0, comma))
                         : soundFrames.empty()          ? 0.0
                                                        : soundFrames.back().first +
                                                     double(samples - soundFrames.back().second) / rate;
    soundFrames.emplace_back(stamp, samples);
    samples += std::stoll(line.substr(comma + 1));
  }
  const auto pcm = file.string() + ".pcm";
  testsupport::Run("ffmpeg -nostdin -v error -y -i " + Quote(file) + " -map 0:a -ac 1 -f s16le " + Quote(pcm));
  const auto sound = testsupport::ReadFileBytes(pcm);
  EXPECT_EQ(int64_t(sound.size()) / 2, samples);
  const int quietNeeded = rate / 4;
  int quiet = quietNeeded;
  size_t frame = 0;
  for (int64_t i = 0; i < samples && 2 * i + 1 < int64_t(sound.size()); ++i) {
    while (frame + 1 < soundFrames.size() && soundFrames[frame + 1].second <= i) ++frame;
    const int value = int16_t(sound[2 * i] | sound[2 * i + 1] << 8);
    if (std::abs(value) <= 4000) {
      ++quiet;
      continue;
    }
    if (quiet >= quietNeeded)
      marks.toneOnsets.push_back(soundFrames[frame].first + double(i - soundFrames[frame].second) / rate);
    quiet = 0;
  }
  return marks;
}

// Each white frame of the source keeps its beep: 25 and 29.97 frames/s, on
// the stamps a player goes by.
TEST(WindowsMedia, EveryBeepMeetsItsWhiteFrameOnTheStreamsOwnStamps) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  for (const char* rate : {"25", "29.97"}) {
    SCOPED_TRACE(rate);
    testsupport::TempDir dir;
    const auto output = dir / "sync.wmv";
    const auto result = e2e::Convert(std::string("testsrc:4:320x240:") + rate + " -t wmv --rate " + rate +
                                     " -y -q -o " + Quote(output));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const e2e::SyncMarks marks = MeasureSyncOnStamps(output);
    EXPECT_EQ(marks.whiteFrames.size(), 4u);
    // 120 frames at 29.97 last 4.004 s: the fifth beep starts in their last 4 ms.
    EXPECT_EQ(marks.toneOnsets.size(), std::string(rate) == "25" ? 4u : 5u);
    e2e::ExpectInSync(marks, 0.020);
  }
}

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
