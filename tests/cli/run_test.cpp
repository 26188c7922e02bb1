#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <thread>
#include <vector>

#include "cli/info.h"
#include "cli/options.h"
#include "cli/run.h"
#include "core/convert_thread.h"
#include "core/encoder.h"
#include "media/video_object.h"
#include "platform/messages/scripted_backend.h"

using namespace tovik::cli;

namespace {

// Reads every frame it converts from the source, as a real encoder does, and
// notes which source frames those were.
class RecordingEncoder : public TOrvoVidEncObject {
 public:
  static inline std::vector<int32_t> mappedFrames;
  static inline _VID_ENC_SETTINGS lastSettings;
  static inline int signalsAtFrame9 = 0;
  static inline int32_t sourceEndsAt = -1;  // as a cut source does, at this frame

  bool Encode() override {
    mappedFrames.clear();
    lastSettings = settings;
    const int32_t total = GetTotalFrames() ? GetTotalFrames() : static_cast<int32_t>(pSource->nFrameCount);
    _bufferPtr<char> frame;
    int32_t stride = 0;
    bool written = false;
    nFramesToConvert = total;
    nSourceEndedAt = -1;
    for (int32_t i = 0; i < total; ++i) {
      if (bStopRequest) break;
      if (i == sourceEndsAt) {
        nSourceEndedAt = i;
        break;
      }
      const int32_t source = GetTotalFrames() ? MapFrame(i) : i;
      if (!pSource->GetFrame(source, frame, stride)) break;
      mappedFrames.push_back(source);
      written = true;
      if (i == 9) InterruptAt9();
      ReportProgress(i, total);
    }
    return written;
  }

 private:
  // Ctrl-C while frame 9 is written; waits, however long a loaded machine
  // takes, until the main loop has passed the stop request to the thread.
  void InterruptAt9() {
    for (int n = 0; n < signalsAtFrame9; ++n) std::raise(SIGINT);
    if (!signalsAtFrame9) return;
    auto* thread = static_cast<TOrvoConvertThread*>(pProgressContext);
    while (!thread->bStop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

struct Outcome {
  int exitCode;
  std::string out;
};

Outcome RunWith(const std::vector<std::string>& args, bool withEncoder = true) {
  const ParseResult parsed = ParseCommandLine(args);
  EXPECT_TRUE(parsed.ok) << parsed.error;
  std::ostringstream out;
  Environment environment;
  environment.out = &out;
  environment.createEncoder = [withEncoder](int32_t) -> TOrvoVidEncObject* {
    return withEncoder ? new RecordingEncoder : nullptr;
  };
  const int exitCode = RunParsed(parsed.options, environment);
  return {exitCode, out.str()};
}

}  // namespace

TEST(Run, ConvertsTheWholeGroupThroughTheThread) {
  ScriptedMessageBackend script;
  RecordingEncoder::signalsAtFrame9 = 0;
  const Outcome outcome = RunWith({"testsrc:1", "testsrc:1", "-t", "svcd", "--ntsc", "-y", "-o", "out.mpg"});
  EXPECT_EQ(outcome.exitCode, kExitSuccess);
  // Two seconds of 25 frames/s pictures last two seconds at 29.97.
  EXPECT_EQ(RecordingEncoder::mappedFrames.size(), 60u);
  EXPECT_EQ(RecordingEncoder::lastSettings.nOutputType, 3);
  EXPECT_EQ(RecordingEncoder::lastSettings.nWidth, 480);
  EXPECT_EQ(RecordingEncoder::lastSettings.nHeight, 480);
  EXPECT_EQ(RecordingEncoder::lastSettings.bNoOverwritePrompt, 1);
  EXPECT_STREQ(RecordingEncoder::lastSettings.szOutputFile, "out.mpg");
  EXPECT_NE(outcome.out.find("Video Converting has successfully completed."), std::string::npos);
  EXPECT_NE(outcome.out.find("Wrote 60 frames."), std::string::npos);
  EXPECT_TRUE(script.Texts(MessageKind::Error).empty());
}

TEST(Run, WithoutAStandardTheSourcesRateChoosesItAndTheSummarySaysSo) {
  ScriptedMessageBackend script;
  RecordingEncoder::signalsAtFrame9 = 0;
  Outcome outcome = RunWith({"testsrc:1:352x240:29.97", "-t", "vcd", "-y", "-o", "out.mpg"});
  EXPECT_EQ(outcome.exitCode, kExitSuccess);
  EXPECT_EQ(RecordingEncoder::lastSettings.nHeight, 240);
  EXPECT_EQ(RecordingEncoder::lastSettings.nFrameRateIndex, 4);
  EXPECT_EQ(RecordingEncoder::mappedFrames.size(), 30u);
  EXPECT_NE(outcome.out.find("Standard: NTSC at 29.97 frames/s, chosen from the source's 29.970 frames/s."),
            std::string::npos)
      << outcome.out;
  // A standard or a rate of the user's is kept, and nothing is said about it.
  outcome = RunWith({"testsrc:1:352x240:29.97", "-t", "vcd", "--rate", "25", "-y", "-o", "out.mpg"});
  EXPECT_EQ(RecordingEncoder::lastSettings.nFrameRateIndex, 3);
  EXPECT_EQ(RecordingEncoder::mappedFrames.size(), 25u);
  EXPECT_EQ(outcome.out.find("Standard:"), std::string::npos);
}

TEST(Run, MergedClipsBecomeTheEncodersClipList) {
  ScriptedMessageBackend script;
  RecordingEncoder::signalsAtFrame9 = 0;
  const Outcome outcome =
      RunWith({"testsrc:10", "--clip", "00:00:08-00:00:09", "--clip", "00:00:01-00:00:02", "--clip",
               "00:00:08-00:00:09", "-q", "-o", "clip.mpg"});
  EXPECT_EQ(outcome.exitCode, kExitSuccess);
  ASSERT_EQ(RecordingEncoder::mappedFrames.size(), 50u);
  EXPECT_EQ(RecordingEncoder::mappedFrames.front(), 200);  // the later part first, as typed
  EXPECT_EQ(RecordingEncoder::mappedFrames[24], 224);
  EXPECT_EQ(RecordingEncoder::mappedFrames[25], 25);
  EXPECT_EQ(RecordingEncoder::mappedFrames.back(), 49);
  EXPECT_TRUE(outcome.out.empty());  // quiet
}

TEST(Run, FirstCtrlCStopsAfterTheCurrentFrame) {
  ScriptedMessageBackend script;
  RecordingEncoder::signalsAtFrame9 = 1;
  const Outcome outcome = RunWith({"testsrc:2", "-o", "stop.mpg"});
  RecordingEncoder::signalsAtFrame9 = 0;
  EXPECT_EQ(outcome.exitCode, kExitStopped);
  EXPECT_EQ(RecordingEncoder::mappedFrames.size(), 10u);
  EXPECT_NE(outcome.out.find("stopped after 10 frames"), std::string::npos) << outcome.out;
}

TEST(RunDeathTest, SecondCtrlCAbortsAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ScriptedMessageBackend script;
        RecordingEncoder::signalsAtFrame9 = 2;
        RunWith({"testsrc:2", "-o", "abort.mpg"});
      },
      ::testing::ExitedWithCode(kExitStopped), "Aborted");
}

TEST(Run, ASourceThatEndsEarlyIsNoSuccess) {
  ScriptedMessageBackend script;
  RecordingEncoder::signalsAtFrame9 = 0;
  RecordingEncoder::sourceEndsAt = 30;
  const Outcome outcome = RunWith({"testsrc:2", "-y", "-o", "short.mpg"});
  RecordingEncoder::sourceEndsAt = -1;
  EXPECT_EQ(outcome.exitCode, kExitSourceEnded);
  EXPECT_EQ(script.Texts(MessageKind::Warning), std::vector<std::string>{"The source ended at frame 30 of 50."});
  EXPECT_EQ(outcome.out.find("successfully"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("Wrote 30 frames."), std::string::npos) << outcome.out;
}

TEST(Run, TypeWithoutEncoderFailsWithoutWritingAFile) {
  ScriptedMessageBackend script;
  const Outcome outcome = RunWith({"testsrc:1", "-t", "dvd", "-o", "never.mpg"}, false);
  EXPECT_EQ(outcome.exitCode, kExitFailed);
  EXPECT_EQ(script.Texts(MessageKind::Error),
            std::vector<std::string>{"The DVD output type is not available in this build yet."});
}

TEST(Run, UnusableSourcesAndClipsAreReported) {
  ScriptedMessageBackend script;
  EXPECT_EQ(RunWith({"/nonexistent.avi", "-o", "x.mpg"}).exitCode, kExitFailed);
  EXPECT_EQ(RunWith({"testsrc:1", "--clip", "00:00:00-00:00:02", "-o", "x.mpg"}).exitCode, kExitUsage);
  EXPECT_EQ(RunWith({"testsrc:1", "--size", "350x288", "-o", "x.mpg"}).exitCode, kExitUsage);
  const auto errors = script.Texts(MessageKind::Error);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "Can't open '/nonexistent.avi', or unknown video format! (no such file)");
  EXPECT_EQ(errors[1], "Ending time is larger than total video play time! (the sources last 00:00:01)");
}

TEST(Run, InfoAndListTypes) {
  ScriptedMessageBackend script;
  const Outcome info = RunWith({"--info", "testsrc:3:320x240:29.97"});
  EXPECT_EQ(info.exitCode, kExitSuccess);
  EXPECT_EQ(info.out,
            "Source:      testsrc:3:320x240:29.97\n"
            "Resolution: 320 x 240\n"
            "Frame Rate:  29.97\n"
            "Total Frame: 90\n"
            "Total Time:  00:00:03.00\n"
            "Standard:    NTSC (from its frame rate)\n"
            "Aspect:      that of the output (drawn for any frame)\n"
            "Scan:        progressive\n"
            "Video:       drawn pattern\n"
            "Audio:       44100 Hz, 2 channels, PCM, 16-bit\n"
            "Reader:      built-in test clip\n");
  const Outcome types = RunWith({"--list-types"}, false);
  EXPECT_EQ(types.exitCode, kExitSuccess);
  EXPECT_NE(types.out.find("svcd   SVCD   .mpg  (not available in this build yet)"), std::string::npos)
      << types.out;
  EXPECT_NE(RunWith({"--list-types"}).out.find("asf    ASF    .asf\n"), std::string::npos);
}

TEST(Run, TotalTimeShowsTheFirstTwoDecimals) {
  const struct {
    int64_t frames;
    double rate;
    const char* text;
  } cases[] = {{250, 25.0, "00:00:10.00"},   {100, 30000.0 / 1001.0, "00:00:03.33"},
               {90001, 25.0, "01:00:00.04"}, {0, 25.0, "00:00:00.00"},
               {10, 0.0, "00:00:00.00"},     {6001, 30000.0 / 1001.0, "00:03:20.23"}};
  for (const auto& c : cases) EXPECT_EQ(tovik::cli::FormatTotalTime(c.frames, c.rate), c.text);
}
