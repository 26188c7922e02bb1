/*
 * Tests BuildSettings, which turns parsed Options into a _VID_ENC_SETTINGS job. The tests cover
 * the size and frame-rate index that each output type and video standard gets, explicit options
 * overriding the preset, and the widths and output names that are refused. ConvertOptions builds a
 * minimal convert job for a type, with an output name that suits it.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cli/job_setup.h"
#include "platform/messages/scripted_backend.h"
#include "test_support.h"

using tovik::cli::Answer;
using tovik::cli::BuildSettings;
using tovik::cli::Options;
using tovik::cli::VideoStandard;

namespace {

Options ConvertOptions(int type) {
  Options options;
  options.outputType = type;
  options.sources = {"testsrc"};
  // Types 5, 6 and 7 get .avi, .wmv and .asf; every other type gets an .mpg name.
  options.output = type == 5 ? "out.avi" : type == 6 ? "out.wmv" : type == 7 ? "out.asf" : "out.mpg";
  return options;
}

}  // namespace

TEST(JobSetup, PalAndNtscFollowTheWizardsRules) {
  // NTSC rows all expect rate index 4 and PAL rows 3; types 0 and 5 under NTSC still get 352x240,
  // the same as type 1.
  const struct {
    int type;
    VideoStandard standard;
    int width, height, rateIndex;
  } cases[] = {
      {1, VideoStandard::NTSC, 352, 240, 4}, {1, VideoStandard::PAL, 352, 288, 3},
      {3, VideoStandard::NTSC, 480, 480, 4}, {3, VideoStandard::PAL, 480, 576, 3},
      {4, VideoStandard::NTSC, 720, 480, 4}, {2, VideoStandard::NTSC, 720, 480, 4},
      {0, VideoStandard::NTSC, 352, 240, 4}, {5, VideoStandard::NTSC, 352, 240, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Options options = ConvertOptions(c.type);
    options.standard = c.standard;
    _VID_ENC_SETTINGS s{};
    ASSERT_TRUE(BuildSettings(options, s));
    EXPECT_EQ(s.nOutputType, c.type);
    EXPECT_EQ(s.nWidth, c.width);
    EXPECT_EQ(s.nHeight, c.height);
    EXPECT_EQ(s.nFrameRateIndex, c.rateIndex);
  }
}

TEST(JobSetup, OptionsOverThePreset) {
  Options options = ConvertOptions(3);
  options.standard = VideoStandard::NTSC;
  options.width = 352;  // an explicit size wins over the standard's
  options.crop = std::array<double, 4>{0.1, 0.2, 0.9, 0.8};
  options.answer = Answer::Yes;
  options.volumeMode = 5;
  options.volumeSizeMB = 100;
  options.flatMatrix = true;
  options.passes = 2;
  options.pulldown = true;
  options.muxMarginPercent = 2.5;
  _VID_ENC_SETTINGS s{};
  ASSERT_TRUE(BuildSettings(options, s));
  EXPECT_EQ(s.nWidth, 352);
  // The height still comes from type 3's NTSC preset, 480, because only the width was overridden.
  EXPECT_EQ(s.nHeight, 480);
  EXPECT_EQ(s.nFrameRateIndex, 1);  // pulled down: NTSC pictures are taken at 23.976
  EXPECT_EQ(s.nFitMode, 4);
  EXPECT_EQ(s.dCropLeft, 0.1);
  EXPECT_EQ(s.dCropTop, 0.2);
  EXPECT_EQ(s.dCropRight, 0.9);
  EXPECT_EQ(s.dCropBottom, 0.8);
  EXPECT_EQ(s.bNoOverwritePrompt, 1);
  EXPECT_EQ(s.nVolumeMode, 5);
  EXPECT_EQ(s.nVolumeSizeMB, 100);
  EXPECT_EQ(s.nNonIntraMatrixSet, 1);
  EXPECT_EQ(s.bSecondPass, 1);
  EXPECT_EQ(s.bPulldown32, 1);
  EXPECT_EQ(s.dMuxMarginPercent, 2.5);
  EXPECT_EQ(s.nVideoBitrate, 2300);  // untouched preset value
  EXPECT_STREQ(s.szOutputFile, "out.mpg");
}

TEST(JobSetup, RefusesSizesAndNamesThatCannotBeUsed) {
  ScriptedMessageBackend script;
  Options odd = ConvertOptions(1);
  odd.width = 350;
  _VID_ENC_SETTINGS s{};
  // 350 is not a multiple of 16, so MPEG type 1 refuses it; the same width passes for type 5 on
  // the next lines.
  EXPECT_FALSE(BuildSettings(odd, s));
  Options aviOdd = ConvertOptions(5);
  aviOdd.width = 350;  // only MPEG needs multiples of 16
  EXPECT_TRUE(BuildSettings(aviOdd, s));
  Options longName = ConvertOptions(1);
  longName.output = "/tmp/" + std::string(260, 'n') + ".mpg";
  // A 260-byte leaf name is refused; the error checked below quotes the name itself.
  EXPECT_FALSE(BuildSettings(longName, s));
  const auto errors = script.Texts(MessageKind::Error);
  // Only two errors are expected: the accepted AVI width adds none.
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("multiples of 16"), std::string::npos);
  // The same words as the wizard's: the name, not the whole path, is too long.
  EXPECT_EQ(errors[1].rfind("The output file name is too long: the name 'nnnn", 0), 0u) << errors[1];

  Options deepPath = ConvertOptions(1);  // 2,000 bytes of short names
  deepPath.output = "/tmp";
  for (int i = 0; i < 10; ++i) deepPath.output += "/" + std::string(195, 'd');
  deepPath.output += "/film.mpg";
  // The ten components are 195 bytes each, so a path of about 2,000 bytes is accepted and copied
  // whole into szOutputFile.
  EXPECT_TRUE(BuildSettings(deepPath, s));
  EXPECT_EQ(std::string(s.szOutputFile), deepPath.output);
}
