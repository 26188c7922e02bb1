#include "factory/factory.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/encoder.h"
#include "mpeg/front/mpeg_presets.h"
#include "writers/avi/avi_encoder.h"
#include "writers/wmv/wmv_encoder.h"

TEST(Factory, UnknownTypesHaveNoEncoder) {
  for (int type : {-1, 8, 100}) EXPECT_EQ(CreateEncoder(type), nullptr) << type;
}

TEST(Factory, MPEGTypesGetTheirPresetClass) {
  for (int type = 0; type <= 4; ++type) {
    SCOPED_TRACE(type);
    std::unique_ptr<TOrvoVidEncObject> encoder(CreateEncoder(type));
    auto* mpeg = dynamic_cast<TOrvoMPEGEncObject*>(encoder.get());
    ASSERT_NE(mpeg, nullptr);
    EXPECT_EQ(mpeg->TypeCode(), type);
    EXPECT_EQ(mpeg->settings.nOutputType, type);  // a fresh encoder holds its preset
    EXPECT_EQ(mpeg->bOwnThread, 1);
  }
}

TEST(Factory, AVITypeGetsTheAVIEncoderWithItsPreset) {
  std::unique_ptr<TOrvoVidEncObject> encoder(CreateEncoder(5));
  auto* avi = dynamic_cast<TOrvoAVIEncObject*>(encoder.get());
  ASSERT_NE(avi, nullptr);
  EXPECT_EQ(avi->settings.nOutputType, 5);
  EXPECT_EQ(avi->settings.nAviAudioMode, 2);  // the preset's MP3
  EXPECT_EQ(avi->bOwnThread, 1);
}

TEST(Factory, WindowsMediaTypesShareOneEncoderOnTheInterfaceThread) {
  for (int type : {6, 7}) {
    SCOPED_TRACE(type);
    std::unique_ptr<TOrvoVidEncObject> encoder(CreateEncoder(type));
    ASSERT_NE(dynamic_cast<TOrvoWMVEncObject*>(encoder.get()), nullptr);
    EXPECT_EQ(encoder->settings.nOutputType, 6);  // the Windows Media preset
    EXPECT_EQ(encoder->settings.nWmvProfileIndex, -1);
    EXPECT_EQ(encoder->bOwnThread, 0);
  }
}
