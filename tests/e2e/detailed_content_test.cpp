// Pictures of pure noise would give far more video than the type's rate at
// quantiser 8: rate control makes them fit, so the conversion succeeds with a
// complete file that decodes, without a warning that it may not play back
// correctly, and a DVD stays within the 10.08 Mbit/s that players and
// dvdauthor read.
#include <gtest/gtest.h>

#include "e2e_support.h"
#include "ps_walker.h"

namespace {

using e2e::Quote;

struct Case {
  const char* type;
  const char* size;
  int frames;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.type << " " << c.size; }

class DetailedContent : public testing::TestWithParam<Case> {};

TEST_P(DetailedContent, NoiseMakesAWholeFileWithinTheMuxRate) {
  E2E_REQUIRE_PEERS();
  const Case c = GetParam();
  const e2e::OutputType& type = e2e::TypeNamed(c.type);
  testsupport::TempDir dir;
  const auto source = dir / "noise.y4m";
  const auto made = testsupport::Run("ffmpeg -nostdin -v error -y -f lavfi -i \"nullsrc=s=" + std::string(c.size) +
                                     ":r=25,geq=lum='random(1)*255':cb='random(2)*255':cr='random(3)*255'\" -frames:v " +
                                     std::to_string(c.frames) + " -pix_fmt yuv420p " + Quote(source));
  ASSERT_EQ(made.exitCode, 0) << made.output;
  const auto output = dir / "noise.mpg";
  // Fit mode 0 (the picture in the middle rows) keeps the amount of video
  // this check was made for; a whole frame of noise is rate control's case.
  const auto result =
      e2e::Convert(Quote(source) + " -t " + type.name + " --size " + c.size + " --fit 0 -y -o " + Quote(output));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("WARNING: The resulting file may not play back correctly."), std::string::npos)
      << result.output;

  e2e::ExpectPlayable(output, type, c.frames, c.frames / 25.0, e2e::Buffers::MayRunLate);
  e2e::ExpectDiscToolAccepts(output, type);
  if (type.name == "dvd") {
    const auto bytes = testsupport::ReadFileBytes(output);
    for (const muxtest::Pack& pack : muxtest::walk(bytes).packs) ASSERT_LE(pack.muxRate, 25200u);
  }
}

INSTANTIATE_TEST_SUITE_P(Noise, DetailedContent,
                         testing::Values(Case{"mpeg1", "352x288", 50}, Case{"mpeg2", "352x288", 50},
                                         Case{"svcd", "480x576", 20}, Case{"dvd", "720x576", 20}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.type); });

}  // namespace
