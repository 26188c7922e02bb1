// Sources at any frame rate keep their real time on a disc of either
// standard: the output lasts as long as the source, within one frame; each
// white frame meets its tone within 20 ms; the tone keeps its pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "e2e_support.h"

namespace {

using e2e::Quote;

constexpr double kSeconds = 20.0;
constexpr double kToneHz = 1000.0;

struct Source {
  const char* name;
  const char* rate;  // as ffmpeg takes it
  const char* encode;
  bool variable;  // frames dropped here and there, placed by their time stamps
};

struct Target {
  const char* type;
  bool ntsc;
};

struct Case {
  Source source;
  Target target;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.source.name << " to " << c.target.type << (c.target.ntsc ? " NTSC" : " PAL");
}

// Mean frequency of the tone bursts of the left channel, from the zero
// crossings inside each burst.
double TonePitch(const std::filesystem::path& file) {
  const auto pcmFile = file.string() + ".left";
  testsupport::Run("ffmpeg -nostdin -v error -y -i " + Quote(file) + " -map 0:a -af " +
                   testsupport::ShellQuote("pan=mono|c0=c0") + " -ar 44100 -f s16le " + testsupport::ShellQuote(pcmFile));
  const auto bytes = testsupport::ReadFileBytes(pcmFile);
  std::vector<int> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  // A burst is a run of crossings no more than 2 ms apart; its frequency
  // counts the whole cycles between its first and last crossing.
  double cycles = 0, span = 0;
  size_t first = 0, last = 0;
  int count = 0;
  auto closeBurst = [&] {
    if (count > 20) {
      cycles += count - 1;
      span += static_cast<double>(last - first) / 44100.0;
    }
    count = 0;
  };
  for (size_t i = 1; i < samples.size(); ++i) {
    if (!(samples[i - 1] < 0 && samples[i] >= 0 && std::abs(samples[i] - samples[i - 1]) > 500)) continue;
    if (count > 0 && i - last > 88) closeBurst();
    if (count == 0) first = i;
    last = i;
    ++count;
  }
  closeBurst();
  return span > 0 ? cycles / span : 0.0;
}

// A source picture shown for several output frames is one white frame: only
// the first of each run counts.
e2e::SyncMarks FirstOfEachWhiteRun(e2e::SyncMarks marks, double frameRate) {
  std::vector<double> first;
  for (size_t i = 0; i < marks.whiteFrames.size(); ++i)
    if (i == 0 || marks.whiteFrames[i] - marks.whiteFrames[i - 1] > 1.5 / frameRate) first.push_back(marks.whiteFrames[i]);
  marks.whiteFrames = first;
  return marks;
}

class LongRates : public testing::TestWithParam<Case> {};

TEST_P(LongRates, OutputKeepsTheSourcesTimePitchAndSync) {
  E2E_REQUIRE_PEERS();
  const Case& c = GetParam();
  testsupport::TempDir dir;
  const auto source = dir / (std::string("marks.") + (std::string(c.source.encode).find("mp4") != std::string::npos
                                                           ? "mp4"
                                                           : "avi"));
  // A white frame nearest each whole second, a 250 ms 1 kHz burst from each second on.
  const std::string beep = "if(lt(mod(t,1),0.25),0.5*sin(2*PI*1000*t),0)";
  std::string video = std::string("color=c=black:s=160x120:r=") + c.source.rate +
                      ",drawbox=c=white:t=fill:enable='lt(abs(t-round(t)),0.02)'";
  // Variable rate: two frames of every five left out, none of the white ones.
  if (c.source.variable) video += ",select='if(lt(abs(t-round(t)),0.02),1,not(eq(mod(n,5),2)))'";
  const auto made = testsupport::Run("ffmpeg -nostdin -v error -y -f lavfi -i \"" + video +
                                     "\" -f lavfi -i \"aevalsrc='" + beep + "|" + beep + "':s=48000\" -t " +
                                     std::to_string(kSeconds) + " " + c.source.encode + " " + Quote(source));
  ASSERT_EQ(made.exitCode, 0) << made.output;

  const auto output = dir / "out.mpg";
  const auto result = e2e::Convert(Quote(source) + " -t " + c.target.type + (c.target.ntsc ? " --ntsc" : " --pal") +
                                   " -y -q -o " + Quote(output));
  ASSERT_EQ(result.exitCode, 0) << result.output;

  const double rate = c.target.ntsc ? 30000.0 / 1001 : 25.0;
  const int pictures = e2e::ExpectPlayableWithItsOwnLength(output, e2e::TypeNamed(c.target.type), rate);
  EXPECT_NEAR(pictures / rate, kSeconds, 1.0 / rate + 1e-9);
  const e2e::SyncMarks marks = FirstOfEachWhiteRun(e2e::MeasureSync(output, rate), rate);
  EXPECT_GE(marks.whiteFrames.size(), 19u);
  EXPECT_GE(marks.toneOnsets.size(), 19u);
  e2e::ExpectInSync(marks, 0.020);
  EXPECT_NEAR(TonePitch(output), kToneHz, kToneHz * 0.01);
}

std::vector<Case> AllCases() {
  const Source sources[] = {
      {"15", "15", "-c:v mjpeg -q:v 3 -c:a pcm_s16le", false},
      {"23.976", "24000/1001", "-c:v mjpeg -q:v 3 -c:a pcm_s16le", false},
      {"25", "25", "-c:v mjpeg -q:v 3 -c:a pcm_s16le", false},
      {"29.97", "30000/1001", "-c:v libx264 -preset veryfast -c:a aac -f mp4", false},
      {"30", "30", "-c:v mjpeg -q:v 3 -c:a pcm_s16le", false},
      {"variable", "30", "-c:v libx264 -preset veryfast -fps_mode vfr -c:a aac -f mp4", true},
  };
  const Target targets[] = {{"vcd", false}, {"vcd", true}, {"dvd", false}, {"dvd", true}};
  std::vector<Case> cases;
  for (const Source& s : sources)
    for (const Target& t : targets) cases.push_back({s, t});
  return cases;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string name = std::string(info.param.source.name) + "_" + info.param.target.type +
                     (info.param.target.ntsc ? "_ntsc" : "_pal");
  for (char& ch : name)
    if (ch == '.') ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(SourcesAndStandards, LongRates, testing::ValuesIn(AllCases()), CaseName);

}  // namespace
