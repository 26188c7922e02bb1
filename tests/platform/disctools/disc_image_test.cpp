#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/disctools/child_process.h"
#include "platform/disctools/disc_image.h"
#include "platform/messages/scripted_backend.h"
#include "test_support.h"

namespace {

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteScript(const std::filesystem::path& file, const std::string& body) {
  std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
  chmod(file.c_str(), 0755);
}

}  // namespace

TEST(DiscImage, NamesLabelsAndChapterMarks) {
  EXPECT_EQ(tovik::DiscLabel("Holiday 2026 (Crete)"), "HOLIDAY_2026__CRETE_");
  EXPECT_EQ(tovik::DiscLabel("été"), "_T_");
  EXPECT_EQ(tovik::DiscLabel(""), "DVD_VIDEO");
  EXPECT_EQ(tovik::DiscLabel(std::string(40, 'a')), std::string(32, 'A'));

  const struct {
    double seconds;
    int minutes;
    const char* marks;
  } cases[] = {
      {30, 5, "0"},          {300, 5, "0"},  {300.04, 5, "0,5:00"}, {3725, 30, "0,30:00,1:00:00"},
      {7200, 45, "0,45:00,1:30:00"}, {100, 0, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(tovik::ChapterMarks(c.seconds, c.minutes), c.marks) << c.seconds;

  EXPECT_EQ(tovik::ImageNameOfVolume("/tmp/x/film", 1), "/tmp/x/film");
  EXPECT_EQ(tovik::ImageNameOfVolume("/tmp/x/film", 2), "/tmp/x/film_02");
}

TEST(DiscImage, ToolsRunWithoutAShellAndLogWhatTheyPrint) {
  testsupport::TempDir dir;
  WriteScript(dir / "echoargs", "for a in \"$@\"; do echo \"[$a]\"; done; echo oops >&2; exit 3");
  testsupport::PathOnly path(dir.path());
  const std::string log = (dir / "tool.log").string();
  const tovik::ToolRun run = tovik::RunTool({"echoargs", "a b", "$(touch pwned)", "; rm -rf x"}, log);
  EXPECT_TRUE(run.bStarted);
  EXPECT_EQ(run.nExitCode, 3);
  EXPECT_EQ(ReadText(log), "[a b]\n[$(touch pwned)]\n[; rm -rf x]\noops\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
  // A second run appends to the same log.
  tovik::RunTool({"echoargs", "again"}, log);
  EXPECT_NE(ReadText(log).find("[again]"), std::string::npos);
  EXPECT_FALSE(tovik::RunTool({"no-such-tool-here"}, log).bStarted);
}

TEST(DiscImage, AMissingOrFailingToolIsNamedAndTheMpegStays) {
  testsupport::TempDir dir;
  const auto mpeg = dir / "film.mpg";
  testsupport::WriteFileBytes(mpeg, {0, 0, 1, 0xBA});
  tovik::DiscImageJob job;
  job.volumes = {mpeg.string()};
  job.name = (dir / "film").string();

  const struct {
    tovik::DiscKind kind;
    const char* fakeTool;  // null: the folder on PATH is empty
    const char* message;
  } cases[] = {
      {tovik::DiscKind::VCD, nullptr,
       "Cannot make the disc image: vcdimager is not installed (Debian package vcdimager)."},
      {tovik::DiscKind::DVD, nullptr,
       "Cannot make the disc image: dvdauthor is not installed (Debian package dvdauthor)."},
      {tovik::DiscKind::SVCD, "vcdimager", "Cannot make the disc image: vcdimager failed (exit code 1); see "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    testsupport::TempDir tools;
    if (c.fakeTool) WriteScript(tools / c.fakeTool, "echo 'cannot read the stream'; exit 1");
    testsupport::PathOnly path(tools.path());
    ScriptedMessageBackend script;
    job.kind = c.kind;
    std::vector<std::string> made;
    EXPECT_FALSE(tovik::BuildDiscImage(job, made));
    const auto errors = script.Texts(MessageKind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(c.message, 0), 0u) << errors[0];
    EXPECT_EQ(testsupport::ReadFileBytes(mpeg), (std::vector<std::uint8_t>{0, 0, 1, 0xBA}));
  }
  EXPECT_NE(ReadText(dir / "film.log").find("cannot read the stream"), std::string::npos);
}

namespace {

TEST(DiscImage, ACancelledRunEndsTheToolQuietlyAndLeavesNoImage) {
  testsupport::TempDir dir, tools;
  const auto mpeg = dir / "film.mpg";
  testsupport::WriteFileBytes(mpeg, {0, 0, 1, 0xBA});
  // Starts the .bin (its path is the sixth argument), then takes its time.
  WriteScript(tools / "vcdimager", ": > \"$6\"; exec /bin/sleep 30");
  testsupport::PathOnly path(tools.path());
  ScriptedMessageBackend script;
  std::atomic<bool> cancel{false};
  tovik::DiscImageJob job;
  job.kind = tovik::DiscKind::VCD;
  job.volumes = {mpeg.string()};
  job.name = (dir / "film").string();
  job.pCancel = &cancel;
  std::thread user([&] {
    for (int wait = 0; wait < 1000 && !std::filesystem::exists(dir / "film.bin"); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cancel = true;
  });
  const auto begun = std::chrono::steady_clock::now();
  std::vector<std::string> made;
  EXPECT_FALSE(tovik::BuildDiscImage(job, made));
  user.join();
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));  // ended, not waited for
  EXPECT_TRUE(script.Shown().empty());
  EXPECT_TRUE(made.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "film.bin"));
  EXPECT_TRUE(std::filesystem::exists(dir / "film.log"));
  EXPECT_EQ(testsupport::ReadFileBytes(mpeg), (std::vector<std::uint8_t>{0, 0, 1, 0xBA}));
}

}  // namespace
