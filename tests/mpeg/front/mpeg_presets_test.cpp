#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "mpeg/front/mpeg_presets.h"

namespace {

template <typename Preset>
_VID_ENC_SETTINGS Defaults() {
  _VID_ENC_SETTINGS s;
  std::memset(&s, 0, sizeof s);
  Preset::FillDefaults(&s);
  return s;
}

}  // namespace

TEST(MPEGPresets, FreshObjectsHoldTheirTypesDefaults) {
  const std::unique_ptr<TOrvoMPEGEncObject> objects[] = {
      std::make_unique<TOrvoMPEG1EncObject>(), std::make_unique<TOrvoVCDEncObject>(),
      std::make_unique<TOrvoMPEG2EncObject>(), std::make_unique<TOrvoSVCDEncObject>(),
      std::make_unique<TOrvoDVDEncObject>(),
  };
  const _VID_ENC_SETTINGS defaults[] = {Defaults<TOrvoMPEG1EncObject>(), Defaults<TOrvoVCDEncObject>(),
                                        Defaults<TOrvoMPEG2EncObject>(), Defaults<TOrvoSVCDEncObject>(),
                                        Defaults<TOrvoDVDEncObject>()};
  for (int type = 0; type < 5; ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(objects[type]->TypeCode(), type);
    EXPECT_EQ(objects[type]->settings.nOutputType, type);
    const _VID_ENC_SETTINGS& held = objects[type]->settings;
    EXPECT_EQ(held.nVideoBitrate, defaults[type].nVideoBitrate);
    EXPECT_EQ(held.nMaxVideoBitrate, defaults[type].nMaxVideoBitrate);
    EXPECT_EQ(held.nWidth, defaults[type].nWidth);
    EXPECT_EQ(held.nHeight, defaults[type].nHeight);
    EXPECT_EQ(held.nVbvBufferSize, defaults[type].nVbvBufferSize);
    EXPECT_EQ(held.dMuxMarginPercent, defaults[type].dMuxMarginPercent);
    EXPECT_EQ(held.nCodecInputFormat, 1);
    EXPECT_EQ(held.nWmvProfileIndex, -1);
  }
  // Only DVD starts without volume splitting.
  EXPECT_EQ(objects[4]->settings.nVolumeMode, 0);
  for (int type = 0; type < 4; ++type) {
    EXPECT_EQ(objects[type]->settings.nVolumeMode, 5);
    EXPECT_EQ(objects[type]->settings.nVolumeSizeMB, 730);
  }
}

TEST(MPEGPresets, GivenSettingsTakeTheObjectsTypeInTheCallersRecord) {
  _VID_ENC_SETTINGS dvd = Defaults<TOrvoDVDEncObject>();
  ASSERT_TRUE(SetOutputFile(dvd, "movie.mpg"));
  TOrvoVCDEncObject vcd;
  EXPECT_TRUE(vcd.SetSettings(&dvd));
  EXPECT_EQ(dvd.nOutputType, 1);  // the caller's copy is overwritten
  EXPECT_EQ(vcd.settings.nOutputType, 1);
  // Everything else is the caller's: a VCD job with DVD-sized settings.
  EXPECT_EQ(vcd.settings.nVideoBitrate, 9800);
  EXPECT_EQ(vcd.settings.nWidth, 720);
  EXPECT_STREQ(vcd.settings.szOutputFile, "movie.mpg");

  EXPECT_TRUE(vcd.SetSettings(nullptr));
  EXPECT_EQ(vcd.settings.nVideoBitrate, 1150);
  EXPECT_EQ(vcd.settings.szOutputFile[0], '\0');
}

TEST(MPEGPresets, FillDefaultsOnlyClearsTheNamesFirstCharacter) {
  _VID_ENC_SETTINGS s;
  std::memset(&s, 0, sizeof s);
  std::strcpy(s.szOutputFile, "ab");
  TOrvoSVCDEncObject::FillDefaults(&s);
  EXPECT_EQ(s.szOutputFile[0], '\0');
  EXPECT_EQ(s.szOutputFile[1], 'b');
  EXPECT_EQ(s.nOutputType, 3);
  EXPECT_EQ(s.nCodecInputFormat, 1);
  EXPECT_DOUBLE_EQ(s.dMuxMarginPercent, 5.6);
}

TEST(MPEGPresets, NoSourceMeansNoFramesAndNoStart) {
  TOrvoMPEG1EncObject encoder;
  EXPECT_EQ(encoder.GetTotalFrames(), 0);
  EXPECT_FALSE(encoder.InitEnc());
}
