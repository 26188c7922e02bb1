// Every MPEG type from the built-in clip and from files ffmpeg makes: the
// output plays in every peer, holds every picture and all the sound, and the
// disc tools take it.
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace {

using e2e::Quote;

enum class Source { TestClip, Avi, MpegPs };

struct Case {
  Source source;
  const char* type;
};

void PrintTo(const Case& c, std::ostream* os) { *os << static_cast<int>(c.source) << " " << c.type; }

std::string SourceArgument(Source source) {
  switch (source) {
    case Source::TestClip:
      return "testsrc:2";
    case Source::Avi:
      return Quote(e2e::Inputs::Get().avi);
    case Source::MpegPs:
      return Quote(e2e::Inputs::Get().mpegPs);
  }
  return "";
}

class Conversion : public testing::TestWithParam<Case> {};

TEST_P(Conversion, PlaysEverywhereWithEveryFrameAndTheDiscToolsTakeIt) {
  E2E_REQUIRE_PEERS();
  const Case c = GetParam();
  const e2e::OutputType& type = e2e::TypeNamed(c.type);
  testsupport::TempDir dir;
  const auto output = dir / "movie.mpg";
  // The types without a disc format are checked at a small size to keep it quick.
  const std::string size = type.name == "mpeg1" || type.name == "mpeg2" ? " --size 176x144" : "";
  const auto result = e2e::Convert(SourceArgument(c.source) + " -t " + type.name + size + " -y -q -o " + Quote(output));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("WARNING"), std::string::npos) << result.output;

  e2e::ExpectPlayable(output, type, 50, 2.0);
  e2e::ExpectDiscToolAccepts(output, type);
  EXPECT_TRUE(e2e::FirstGopClosed(output));
  EXPECT_FALSE(std::filesystem::exists(output.string() + "svcd"));
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
  static const char* const kSources[] = {"TestClip", "Avi", "MpegPs"};
  return std::string(kSources[static_cast<int>(info.param.source)]) + "_" + info.param.type;
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (Source source : {Source::TestClip, Source::Avi, Source::MpegPs})
    for (const char* type : {"mpeg1", "vcd", "mpeg2", "svcd", "dvd"}) cases.push_back({source, type});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(SourcesAndTypes, Conversion, testing::ValuesIn(AllCases()), CaseName);

// Enough I pictures that the scan step (12 I pictures at 25 frames/s) reaches
// past both ends for some of them and stays inside for others.
TEST(SvcdScanOffsets, EveryBlockHoldsTheNeighboursPacks) {
  E2E_REQUIRE_PEERS();
  testsupport::TempDir dir;
  const auto output = dir / "scan.mpg";
  const auto result = e2e::Convert("testsrc:16 -t svcd -y -q -o " + Quote(output));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(e2e::ExpectScanOffsetsFilled(output, 25.0, 15), 27);
  e2e::ExpectDiscToolAccepts(output, e2e::TypeNamed("svcd"));
}

}  // namespace
