#include <gtest/gtest.h>

#include <filesystem>

#include "test_support.h"


using testsupport::ShellQuote;

namespace {

std::string Program() { return ShellQuote((testsupport::BuildDir() / "src/cli/tovik-convert").string()); }

}  // namespace

TEST(Program, ExitCodesAndMessages) {
  const auto unknown = testsupport::Run(Program() + " --frobnicate testsrc -o x.mpg");
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.output.find("ERROR: Unknown option '--frobnicate'"), std::string::npos) << unknown.output;

  const auto noOutput = testsupport::Run(Program() + " testsrc");
  EXPECT_EQ(noOutput.exitCode, 2);

  const auto help = testsupport::Run(Program() + " --help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.output.find("Usage: tovik-convert"), std::string::npos);
}

TEST(Program, InfoOfTheTestClip) {
  const auto info = testsupport::Run(Program() + " --info testsrc:10");
  EXPECT_EQ(info.exitCode, 0) << info.output;
  EXPECT_NE(info.output.find("Total Frame: 250\n"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Resoluation: 352 x 288\n"), std::string::npos);
  EXPECT_NE(info.output.find("Total Time:  00:00:10.0\n"), std::string::npos);

  const auto missing = testsupport::Run(Program() + " --info /nonexistent/clip.avi");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.output.find("ERROR: Can't open '/nonexistent/clip.avi', or unknown video format!"),
            std::string::npos);
}

TEST(Program, TypeWithoutEncoderWritesNoFile) {
  testsupport::TempDir dir;
  const auto output = dir / "clip.avi";
  const auto list = testsupport::Run(Program() + " --list-types");
  ASSERT_EQ(list.exitCode, 0);
  if (list.output.find("avi    AVI    .avi  (not available") == std::string::npos)
    GTEST_SKIP() << "this build converts to AVI";
  const auto result = testsupport::Run(Program() + " testsrc -t avi -y -o " + ShellQuote(output.string()));
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("ERROR: The AVI output type is not available in this build yet."), std::string::npos)
      << result.output;
  EXPECT_FALSE(std::filesystem::exists(output));
}

TEST(Program, ConvertsTheTestClipToAVCDThatFFmpegReads) {
  if (!testsupport::HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  testsupport::TempDir dir;
  const auto output = dir / "demo.mpg";
  const auto result = testsupport::Run(Program() + " testsrc:2 -t vcd -y -o " + ShellQuote(output.string()));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("Wrote " + output.string() + " (50 frames)."), std::string::npos) << result.output;
  const auto probe = testsupport::Run("ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames "
                                      "-of csv=p=0 " + ShellQuote(output.string()));
  EXPECT_EQ(probe.exitCode, 0) << probe.output;
  EXPECT_NE(probe.output.find("mpeg1video,50"), std::string::npos) << probe.output;
  EXPECT_NE(probe.output.find("mp2,"), std::string::npos) << probe.output;
}

TEST(Program, CtrlCStopsWithAPlayableFile) {
  if (!testsupport::HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  testsupport::TempDir dir;
  const std::string output = ShellQuote((dir / "stopped.mpg").string());
  // Interrupt once the file has been started, well before 120 s of video are done.
  const auto result = testsupport::Run(Program() + " testsrc:120 -t vcd -y -o " + output +
                                       " & pid=$!; for i in $(seq 600); do [ -s " + output +
                                       " ] && break; kill -0 $pid 2>/dev/null || break; sleep 0.05; done; "
                                       "kill -INT $pid; wait $pid; echo exit=$?");
  EXPECT_NE(result.output.find("exit=130"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("Conversion stopped after "), std::string::npos) << result.output;
  const auto probe = testsupport::Run("ffprobe -v error -count_frames -show_entries stream=codec_name,nb_read_frames "
                                      "-of csv=p=0 " + output);
  EXPECT_EQ(probe.exitCode, 0) << probe.output;
  EXPECT_NE(probe.output.find("mpeg1video,"), std::string::npos) << probe.output;
  EXPECT_EQ(probe.output.find("mpeg1video,0\n"), std::string::npos) << probe.output;
}
