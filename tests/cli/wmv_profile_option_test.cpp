// The Windows Media profile on the command line: chosen by number or name,
// a general-use one when none is given, its frame size for the job, and a
// refusal that lists the valid profiles.
#include "cli/wmv_profile_option.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>

#include "cli/job_setup.h"
#include "cli/options.h"
#include "cli/run.h"
#include "platform/messages/scripted_backend.h"

using namespace tovik::cli;

namespace {

Options WindowsMediaOptions(int type, std::optional<std::string> profile) {
  Options options;
  options.outputType = type;
  options.sources = {"testsrc"};
  options.output = "out.wmv";
  options.wmvProfile = std::move(profile);
  return options;
}

TEST(WmvProfileOption, PicksTheProfileAndItsFrameSize) {
  const struct {
    int type;
    std::optional<std::string> profile;
    VideoStandard standard;
    std::optional<int> width;
    int index, w, h, rateIndex;
  } cases[] = {
      {6, std::nullopt, VideoStandard::None, std::nullopt, 6, 640, 480, 3},  // general use
      {7, "0", VideoStandard::None, std::nullopt, 0, 176, 144, 3},
      {6, "broadband, 512 KBIT/S", VideoStandard::NTSC, std::nullopt, 3, 320, 240, 4},  // the rate of NTSC
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile.value_or("none"));
    Options options = WindowsMediaOptions(c.type, c.profile);
    options.standard = c.standard;
    if (c.width) {
      options.width = *c.width;
      options.height = 360;
    }
    _VID_ENC_SETTINGS s{};
    ASSERT_TRUE(BuildSettings(options, s));
    EXPECT_EQ(s.nOutputType, c.type);
    EXPECT_EQ(s.nWmvProfileIndex, c.index);
    EXPECT_EQ(s.nWidth, c.w);
    EXPECT_EQ(s.nHeight, c.h);
    EXPECT_EQ(s.nFrameRateIndex, c.rateIndex);
  }
}

// The profile sets the coded size and bit rate: what would be replaced is refused.
TEST(WmvProfileOption, RefusesASizeOrBitRateOfItsOwn) {
  const struct {
    int type;
    bool size, bitrate;
    std::string error;
  } cases[] = {
      {6, true, false,
       "A Windows Media profile sets its own frame size and video bit rate: --size is not used for wmv. Choose "
       "the profile that fits (--list-profiles)."},
      {7, false, true,
       "A Windows Media profile sets its own frame size and video bit rate: --video-bitrate is not used for asf. "
       "Choose the profile that fits (--list-profiles)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    ScriptedMessageBackend script;
    Options options = WindowsMediaOptions(c.type, "7");
    if (c.size) {
      options.width = 480;
      options.height = 360;
    }
    if (c.bitrate) options.videoBitrate = 500;
    _VID_ENC_SETTINGS s{};
    EXPECT_FALSE(BuildSettings(options, s));
    EXPECT_EQ(script.Texts(MessageKind::Error), std::vector<std::string>{c.error});
  }
}

TEST(WmvProfileOption, RefusesUnknownProfilesAndProfilesForOtherTypes) {
  for (const char* profile : {"8", "-1", "1.5", "Dial-up"}) {
    SCOPED_TRACE(profile);
    ScriptedMessageBackend script;
    _VID_ENC_SETTINGS s{};
    EXPECT_FALSE(BuildSettings(WindowsMediaOptions(6, profile), s));
    const auto errors = script.Texts(MessageKind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(std::string("There is no Windows Media profile '") + profile + "'.", 0), 0u);
    EXPECT_NE(errors[0].find(" 0  Dial-up modem, 56 kbit/s"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(" 7  Local playback, high quality, 3 Mbit/s"), std::string::npos) << errors[0];
  }
  ScriptedMessageBackend script;
  _VID_ENC_SETTINGS s{};
  EXPECT_FALSE(BuildSettings(WindowsMediaOptions(1, "3"), s));
  EXPECT_EQ(script.Texts(MessageKind::Error),
            std::vector<std::string>{"--profile applies to the wmv and asf types only."});
}

TEST(WmvProfileOption, SaysWhichProfileItTookOnlyWhenTheUserChoseNone) {
  for (const bool chosen : {false, true}) {
    const Options options = WindowsMediaOptions(6, chosen ? std::optional<std::string>("6") : std::nullopt);
    _VID_ENC_SETTINGS s{};
    ASSERT_TRUE(BuildSettings(options, s));
    std::ostringstream out;
    ReportChosenWmvProfile(options, s, out);
    EXPECT_EQ(
        out.str(),
        chosen ? "" : "Windows Media profile 6: Local playback, good quality, 2 Mbit/s (--profile chooses another).\n");
  }
}

TEST(WmvProfileOption, ListsEveryProfileWithItsRatesAndSize) {
  const ParseResult parsed = ParseCommandLine({"--list-profiles"});
  ASSERT_TRUE(parsed.ok);
  std::ostringstream out;
  Environment environment;
  environment.out = &out;
  EXPECT_EQ(RunParsed(parsed.options, environment), kExitSuccess);
  const std::string listing = out.str();
  EXPECT_EQ(listing.substr(0, listing.find('\n') + 1),
            " 0  Dial-up modem, 56 kbit/s                    28 kbit/s  176 x 144  sound  24 kbit/s, 16000 Hz, mono\n");
  EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 8);
}

}  // namespace
