/*
 * Checks each output type's preset field by field against a table of the values that differ
 * between types. It also tests the display aspect worked out from the aspect code, type and frame
 * size. An unknown type changes nothing, and changing the type resets every setting except the
 * output name.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/job.h"
#include "core/presets.h"

namespace {

// The fields that vary by output type; every other field has the same preset value for all types.
struct TypeDefaults {
  int type;
  int videoBitrate;
  int maxVideoBitrate;
  int width;
  int height;
  int vbvBufferSize;
  double muxMarginPercent;
  int volumeMode;
  int codecInputFormat;
};

// One row per output type: the fields that differ between types.
constexpr TypeDefaults kTypeDefaults[] = {
    {0, 1800, 2600, 352, 288, 23, 0.0, 5, 1},    {1, 1150, 2600, 352, 288, 20, 1.4, 5, 1},
    {2, 6000, 7000, 720, 576, 112, 0.0, 5, 1},   {3, 2300, 2376, 480, 576, 112, 5.6, 5, 1},
    {4, 9800, 9800, 720, 576, 112, 114.15, 0, 1}, {5, 1800, 2600, 352, 288, 23, 0.0, 5, 0},
    {6, 1800, 2600, 352, 288, 23, 0.0, 5, 0},    {7, 1800, 2600, 352, 288, 23, 0.0, 5, 0},
};

}  // namespace

TEST(Presets, EveryFieldOfEveryType) {
  for (const TypeDefaults& row : kTypeDefaults) {
    SCOPED_TRACE(row.type);
    _VID_ENC_SETTINGS s;
    // Filling with 0xAB first shows any field that the preset does not write, since that field
    // keeps a value no preset uses.
    std::memset(&s, 0xAB, sizeof s);  // every field must be written over this
    ASSERT_TRUE(FillPresetForType(row.type, &s));
    EXPECT_EQ(s.szOutputFile[0], '\0');
    EXPECT_EQ(s.nOutputType, row.type);
    EXPECT_EQ(s.nVideoBitrate, row.videoBitrate);
    EXPECT_EQ(s.nMaxVideoBitrate, row.maxVideoBitrate);
    EXPECT_EQ(s.nAudioBitrateIndex, 11);
    EXPECT_EQ(s.nSearchRangeStep, 0);
    EXPECT_EQ(s.nCpuVariant, 0);
    EXPECT_EQ(s.nWidth, row.width);
    EXPECT_EQ(s.nHeight, row.height);
    EXPECT_EQ(s.nFitMode, 5);  // the picture keeps its shape
    EXPECT_EQ(s.nScaleFilter, 2);
    EXPECT_EQ(s.bNoOverwritePrompt, 0);
    EXPECT_EQ(s.nDctMethod, 0);
    EXPECT_EQ(s.nVbvBufferSize, row.vbvBufferSize);
    EXPECT_DOUBLE_EQ(s.dMuxMarginPercent, row.muxMarginPercent);
    EXPECT_EQ(s.bVideoEnabled, 1);
    EXPECT_EQ(s.nAviAudioMode, 2);
    EXPECT_EQ(s.bPulldown32, 0);
    EXPECT_EQ(s.nCodecInputFormat, row.codecInputFormat);
    for (char c : s.szVideoCodecName) EXPECT_EQ(c, '\0');
    EXPECT_EQ(s.fccCodecType, 0u);
    EXPECT_EQ(s.fccCodecHandler, 0u);
    EXPECT_EQ(s.nFrameRateIndex, 3);
    EXPECT_EQ(s.hCodecState1, nullptr);
    EXPECT_EQ(s.hCodecState2, nullptr);
    // Every type has a volume size of 730 MB; only the volume mode differs, and the DVD preset has
    // mode 0.
    EXPECT_EQ(s.nVolumeSizeMB, 730);
    EXPECT_EQ(s.nVolumeMode, row.volumeMode);
    EXPECT_EQ(s.dCropLeft, 0.0);
    EXPECT_EQ(s.dCropTop, 0.0);
    EXPECT_EQ(s.dCropBottom, 1.0);
    EXPECT_EQ(s.dCropRight, 1.0);
    EXPECT_EQ(s.nNonIntraMatrixSet, 0);
    EXPECT_EQ(s.bSecondPass, 0);
    EXPECT_EQ(s.nWmvProfileIndex, -1);
    EXPECT_EQ(s.nAspectCode, 2);  // 4:3
    EXPECT_EQ(s.bDiscImage, 0);
    for (char c : s.szDiscLabel) EXPECT_EQ(c, '\0');
  }
}

// On MPEG-2 types, code 2 gives 4:3 and code 3 gives 16:9, whatever the frame size. Type 1 gives
// 4:3 even with code 3. AVI takes width over height, so 640 / 360 is 16:9.
TEST(Presets, OutputDisplayAspect) {
  const struct {
    int type, aspectCode, width, height;
    double aspect;
  } cases[] = {
      {4, 2, 720, 576, 4.0 / 3}, {4, 3, 720, 576, 16.0 / 9}, {3, 3, 480, 480, 16.0 / 9},
      {1, 3, 352, 288, 4.0 / 3},  // MPEG-1 has no 16:9
      {5, 2, 640, 360, 16.0 / 9},  // AVI: square pixels
  };
  for (const auto& c : cases) {
    _VID_ENC_SETTINGS s{};
    ASSERT_TRUE(FillPresetForType(c.type, &s));
    s.nAspectCode = c.aspectCode;
    s.nWidth = c.width;
    s.nHeight = c.height;
    EXPECT_DOUBLE_EQ(tovik::OutputDisplayAspect(s), c.aspect) << c.type;
  }
}

// Types 8 and -1 return false, and the bit rate set before the call is still there.
TEST(Presets, UnknownTypeLeavesTheSettingsAlone) {
  _VID_ENC_SETTINGS s{};
  s.nVideoBitrate = 1234;
  EXPECT_FALSE(FillPresetForType(8, &s));
  EXPECT_FALSE(FillPresetForType(-1, &s));
  EXPECT_EQ(s.nVideoBitrate, 1234);
}

// After the change, everything but the output name holds the DVD preset again: bit rate 9800, rate
// index 3, volume mode 0 and width 720. Type 9 fails and leaves the type at 4.
TEST(Presets, TypeChangeKeepsTheOutputNameAndResetsTheRest) {
  _VID_ENC_SETTINGS s{};
  ASSERT_TRUE(FillPresetForType(1, &s));
  ASSERT_TRUE(SetOutputFile(s, "/home/user/holiday.mpg"));
  s.nVideoBitrate = 999;
  s.nFrameRateIndex = 4;
  s.nVolumeMode = 2;
  s.nWidth = 480;
  ASSERT_TRUE(ChangeOutputType(&s, 4));
  EXPECT_STREQ(s.szOutputFile, "/home/user/holiday.mpg");
  EXPECT_EQ(s.nOutputType, 4);
  EXPECT_EQ(s.nVideoBitrate, 9800);
  EXPECT_EQ(s.nFrameRateIndex, 3);
  EXPECT_EQ(s.nVolumeMode, 0);
  EXPECT_EQ(s.nWidth, 720);
  EXPECT_FALSE(ChangeOutputType(&s, 9));
  EXPECT_EQ(s.nOutputType, 4);
}
