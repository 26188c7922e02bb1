// The Windows Media writer places sound by its time stamp: a gap before a
// block becomes silence and an overlap is dropped, so stamps made from exact
// sample counts can never drift.
#include "platform/ffmpeg/windows_media_writer.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/messages/scripted_backend.h"
#include "test_support.h"

namespace {

using tovik::kTicksPerSecond;

int64_t TicksOf(int64_t samples) { return samples * kTicksPerSecond / 44100; }

TEST(WindowsMediaWriter, SoundGoesWhereItsStampSays) {
  testsupport::TempDir dir;
  tovik::WindowsMediaWriter writer;
  const tovik::WindowsMediaOutput output{448, 160, 120, 30, 8, 64, 44100, 2};
  const tovik::WindowsMediaInput input{160, 120, {25, 1}, 44100, 2};
  ASSERT_TRUE(writer.Begin((dir / "stamps.wmv").string(), output, input));
  const std::vector<int16_t> block(2 * 1000, 100);
  const std::vector<uint8_t> picture(160 * 120 * 4, 128);
  const struct {
    int64_t at, frames, taken;
  } steps[] = {
      {0, 1000, 1000},     // in place
      {1500, 100, 1600},   // 500 samples of silence before it
      {1550, 100, 1650},   // its first 50 samples were already written
      {1650, 1000, 2650},  // in place again
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.at);
    ASSERT_TRUE(writer.WriteAudio(TicksOf(step.at), block.data(), int32_t(step.frames)));
    EXPECT_EQ(writer.AudioSamplesTaken(), step.taken);
  }
  ASSERT_TRUE(writer.WriteVideo(0, picture.data(), 160 * 4));
  EXPECT_TRUE(writer.End());
}

TEST(WindowsMediaWriter, AFolderThatCannotBeWrittenIsTold) {
  ScriptedMessageBackend messages;
  testsupport::TempDir dir;
  const auto path = (dir / "missing" / "out.wmv").string();
  tovik::WindowsMediaWriter writer;
  EXPECT_FALSE(writer.Begin(path, {448, 160, 120, 30, 8, 64, 44100, 2}, {160, 120, {25, 1}, 44100, 2}));
  EXPECT_EQ(messages.Texts(MessageKind::Error),
            std::vector<std::string>{"Unable to create " + path + ": No such file or directory."});
  EXPECT_FALSE(writer.WriteVideo(0, nullptr, 0));
  EXPECT_FALSE(writer.End());
  EXPECT_EQ(messages.Texts(MessageKind::Error).size(), 1u);  // told once
}

}  // namespace
