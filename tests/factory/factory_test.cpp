#include "factory/factory.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/encoder.h"
#include "mpeg/front/mpeg_presets.h"
#include "writers/avi/avi_encoder.h"
#include "writers/wmv/wmv_encoder.h"

// Each output type gets its engine's encoder holding that engine's preset; the
// Windows Media types share one encoder, which runs on the interface thread.
TEST(Factory, EveryTypeGetsItsEncoderWithItsPreset) {
  enum class Engine { None, Mpeg, Avi, Wmv };
  const struct {
    int type;
    Engine engine;
    int presetType;  // nOutputType of the fresh encoder's settings
    int ownThread;
  } cases[] = {
      {-1, Engine::None, 0, 0}, {8, Engine::None, 0, 0},   {100, Engine::None, 0, 0},
      {0, Engine::Mpeg, 0, 1},  {1, Engine::Mpeg, 1, 1},   {2, Engine::Mpeg, 2, 1},
      {3, Engine::Mpeg, 3, 1},  {4, Engine::Mpeg, 4, 1},   {5, Engine::Avi, 5, 1},
      {6, Engine::Wmv, 6, 0},   {7, Engine::Wmv, 6, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    std::unique_ptr<TOrvoVidEncObject> encoder(CreateEncoder(c.type));
    if (c.engine == Engine::None) {
      EXPECT_EQ(encoder, nullptr);
      continue;
    }
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(encoder->settings.nOutputType, c.presetType);
    EXPECT_EQ(encoder->bOwnThread, c.ownThread);
    switch (c.engine) {
      case Engine::Mpeg: {
        auto* mpeg = dynamic_cast<TOrvoMPEGEncObject*>(encoder.get());
        ASSERT_NE(mpeg, nullptr);
        EXPECT_EQ(mpeg->TypeCode(), c.type);
        break;
      }
      case Engine::Avi:
        ASSERT_NE(dynamic_cast<TOrvoAVIEncObject*>(encoder.get()), nullptr);
        EXPECT_EQ(encoder->settings.nAviAudioMode, 2);  // the preset's MP3
        break;
      case Engine::Wmv:
        ASSERT_NE(dynamic_cast<TOrvoWMVEncObject*>(encoder.get()), nullptr);
        EXPECT_EQ(encoder->settings.nWmvProfileIndex, -1);
        break;
      case Engine::None:
        break;
    }
  }
}
