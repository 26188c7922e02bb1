// What rate control promises on every variable-rate type. Rich pictures (a
// moving pattern under changing noise, and white noise) come out within the
// decoder buffer and the type's peak rate as an independent simulation of the
// written stream finds them, with every time stamp in time, a DVD within the
// 10.08 Mbit/s players read, and decoders and disc tools taking the result.
// Calm pictures keep quantiser 8 in every macroblock, as a decoder reads them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <sstream>
#include <string>

#include "e2e_support.h"
#include "ps_walker.h"
#include "vbv_simulator.h"

namespace {

using e2e::Quote;

constexpr int kVideoStreamId = 0xE0;
constexpr int kFrames = 200;  // 8 s at 25 frames/s

// Lossless 720 x 576 sources with sound, made once per program.
std::filesystem::path RichSource(const std::string& name) {
  static testsupport::TempDir dir;
  static std::map<std::string, std::filesystem::path> made;
  if (made.count(name)) return made[name];
  const std::string pictures =
      name == "Noisy" ? "testsrc2=size=720x576:rate=25,noise=alls=40:allf=t"
                      : "nullsrc=size=720x576:rate=25,geq=lum='random(1)*255':cb='random(2)*255':cr='random(3)*255'";
  const auto path = dir / (name + ".mkv");
  const auto result = testsupport::Run("ffmpeg -nostdin -v error -y -f lavfi -i \"" + pictures +
                                       "\" -f lavfi -i sine=frequency=440:sample_rate=48000 -t 8 -pix_fmt yuv420p "
                                       "-c:v ffv1 -c:a pcm_s16le " + Quote(path));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return made[name] = path;
}

struct RichCase {
  const char* clip;
  const char* type;
  double maxBitRate;  // bit/s, the type's maximum video rate
};

void PrintTo(const RichCase& c, std::ostream* os) { *os << c.clip << " " << c.type; }

std::string CaseName(const testing::TestParamInfo<RichCase>& info) {
  return std::string(info.param.clip) + "_" + info.param.type;
}

class LongRichContent : public testing::TestWithParam<RichCase> {};

TEST_P(LongRichContent, FitsTheBufferThePeakRateAndTheMux) {
  E2E_REQUIRE_PEERS();
  const RichCase& c = GetParam();
  const e2e::OutputType& type = e2e::TypeNamed(c.type);
  const auto source = RichSource(c.clip);
  testsupport::TempDir dir;
  const auto output = dir / "rich.mpg";
  // Fit mode 3 codes the whole source picture, nothing of it black.
  const auto result = e2e::Convert(Quote(source) + " -t " + type.name + " --fit 3 -y -o " + Quote(output));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("WARNING"), std::string::npos) << result.output;

  // MPEG-1 headers carry the variable-rate marker: the buffer is read at the maximum rate.
  const testsupport::VbvReport vbv =
      testsupport::SimulateVbv(output, type.name == "mpeg1" ? c.maxBitRate : 0);
  ASSERT_TRUE(vbv.found);
  EXPECT_EQ(vbv.pictures, kFrames);
  EXPECT_EQ(vbv.underflows, 0);
  EXPECT_LE(vbv.peakBitsPerSecond, c.maxBitRate);
  std::printf("%s %s: peak %.0f kbit/s, largest picture %.0f kbit\n", c.clip, c.type, vbv.peakBitsPerSecond / 1000,
              vbv.largestPictureBits / 1000);

  const auto bytes = testsupport::ReadFileBytes(output);
  const muxtest::Stream stream = muxtest::walk(bytes);
  EXPECT_TRUE(stream.problems.empty()) << stream.problems.front();
  for (const muxtest::Pack& pack : stream.packs) {
    if (type.name == "dvd") {
      ASSERT_LE(pack.muxRate, 25200u) << "pack at " << pack.offset;
    }
    for (const muxtest::Packet& packet : pack.packets) {
      if (packet.streamId != kVideoStreamId || !packet.pts) continue;
      const int64_t due = packet.dts ? *packet.dts : *packet.pts;
      ASSERT_GE(due * 300, pack.scr) << "video stamp behind the clock in the pack at " << pack.offset;
    }
  }

  e2e::ExpectPlayable(output, type, kFrames, kFrames / 25.0);
  e2e::ExpectDiscToolAccepts(output, type);
}

INSTANTIATE_TEST_SUITE_P(Clips, LongRichContent,
                         testing::Values(RichCase{"Noisy", "mpeg1", 2600000}, RichCase{"Noisy", "mpeg2", 7000000},
                                         RichCase{"Noisy", "svcd", 2376000}, RichCase{"Noisy", "dvd", 9800000},
                                         RichCase{"WhiteNoise", "mpeg1", 2600000},
                                         RichCase{"WhiteNoise", "mpeg2", 7000000},
                                         RichCase{"WhiteNoise", "svcd", 2376000},
                                         RichCase{"WhiteNoise", "dvd", 9800000}),
                         CaseName);

// Every macroblock quantiser that ffmpeg's decoder reports for the file: a
// row of macroblocks per line, each a field two characters wide.
std::vector<int> DecodedQuantisers(const std::filesystem::path& file) {
  const auto result = testsupport::Run("ffmpeg -nostdin -threads 1 -debug qp -i " + Quote(file) + " -f null -");
  std::vector<int> quantisers;
  std::istringstream lines(result.output);
  for (std::string line; std::getline(lines, line);) {
    const auto tag = line.find("video @ ");
    if (tag == std::string::npos) continue;
    const std::string row = line.substr(line.find(']', tag) + 2);
    if (row.empty() || row.size() % 2 != 0 || row.find_first_not_of(" 0123456789") != std::string::npos) continue;
    for (size_t at = 0; at < row.size(); at += 2) quantisers.push_back(std::stoi(row.substr(at, 2)));
  }
  return quantisers;
}

class CalmContent : public testing::TestWithParam<const char*> {};

TEST_P(CalmContent, TheBuiltInClipKeepsQuantiserEight) {
  E2E_REQUIRE_PEERS();
  const e2e::OutputType& type = e2e::TypeNamed(GetParam());
  testsupport::TempDir dir;
  const auto output = dir / "calm.mpg";
  const auto result = e2e::Convert("testsrc:2 -t " + type.name + " -y -o " + Quote(output));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::vector<int> quantisers = DecodedQuantisers(output);
  // ffmpeg reports all but the last of the 50 pictures.
  const std::map<std::string, size_t> kMacroblocks = {
      {"mpeg1", 22 * 18}, {"mpeg2", 45 * 36}, {"svcd", 30 * 36}, {"dvd", 45 * 36}};
  const size_t macroblocks = kMacroblocks.at(type.name);
  ASSERT_GE(quantisers.size(), 49 * macroblocks);
  for (size_t i = 0; i < quantisers.size(); ++i) ASSERT_EQ(quantisers[i], 8) << "macroblock " << i;
}

INSTANTIATE_TEST_SUITE_P(Types, CalmContent, testing::Values("mpeg1", "mpeg2", "svcd", "dvd"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
