/*
 * Checks that FFmpeg's own log output reaches the message backend as whole information lines, and
 * that the version text starts with "FFmpeg " and names libavcodec.
 */
#include "platform/ffmpeg/ffmpeg_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/messages/scripted_backend.h"

extern "C" {
#include <libavutil/log.h>
}

// FFmpeg's own lines become information lines, whole, without reaching the
// terminal by themselves; chatter below warnings is dropped.
TEST(FfmpegLibrary, LogLinesBecomeInformationLines) {
  ScriptedMessageBackend script;
  tovik::RouteFfmpegLogging();
  av_log(nullptr, AV_LOG_ERROR, "decode_slice_header error");
  // The first error comes in two av_log calls and only the second ends with a newline, so the
  // expected single line shows that pieces are joined until a newline closes them.
  av_log(nullptr, AV_LOG_ERROR, " in slice %d\n", 3);
  av_log(nullptr, AV_LOG_WARNING, "second line\n");
  av_log(nullptr, AV_LOG_DEBUG, "debug chatter\n");
  EXPECT_EQ(script.Texts(MessageKind::Information),
            (std::vector<std::string>{"decode_slice_header error in slice 3", "second line"}));
  EXPECT_TRUE(script.Texts(MessageKind::Error).empty());
}

TEST(FfmpegLibrary, VersionText) {
  const std::string text = tovik::FfmpegVersionText();
  // rfind from position 0 can only match at the very start, so this is a prefix check.
  EXPECT_EQ(text.rfind("FFmpeg ", 0), 0u) << text;
  EXPECT_NE(text.find("libavcodec "), std::string::npos) << text;
}
