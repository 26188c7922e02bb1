#include <gtest/gtest.h>

#include <memory>

#include "core/encoder.h"
#include "factory/factory.h"
#include "mpeg/front/mpeg_presets.h"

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

TEST(Factory, TypesWithoutTheirWriterYetHaveNoEncoder) {
  // The AVI and Windows Media writers are not in this build yet.
  for (int type = 5; type <= 7; ++type) {
    std::unique_ptr<TOrvoVidEncObject> encoder(CreateEncoder(type));
    EXPECT_EQ(encoder, nullptr) << type;
  }
}
