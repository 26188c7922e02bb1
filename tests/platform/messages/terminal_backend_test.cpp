#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/messages/messages.h"
#include "platform/messages/terminal_backend.h"

namespace {

// Installs a terminal backend for one test.
struct InstalledTerminal {
  InstalledTerminal() { SetMessageBackend(&backend); }
  ~InstalledTerminal() { SetMessageBackend(nullptr); }
  TerminalMessageBackend backend;
};

}  // namespace

TEST(TerminalBackend, PresetAnswersTakeThePlaceOfQuestions) {
  InstalledTerminal terminal;
  terminal.backend.SetPresetAnswer(TerminalMessageBackend::Preset::Yes);
  EXPECT_TRUE(AskYesNo("Overwrite?", "Select Output"));
  EXPECT_TRUE(AskOkCancel("Go on?", "QUERY"));
  terminal.backend.SetPresetAnswer(TerminalMessageBackend::Preset::No);
  EXPECT_FALSE(AskYesNo("Overwrite?", "Select Output"));
  EXPECT_FALSE(AskOkCancel("Go on?", "QUERY"));
}

TEST(TerminalBackend, ErrorsAndWarningsAlwaysInformationOnlyWhenVerbose) {
  InstalledTerminal terminal;
  testing::internal::CaptureStderr();
  ShowError("disk full");
  ShowWarning("careful");
  ShowInformation("quiet detail");
  terminal.backend.SetVerbose(true);
  ShowInformation("loud detail");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: disk full\nWARNING: careful\nloud detail\n");
}

TEST(TerminalBackend, UnaskedQuestionsWithoutATerminalSayTheyWereAnsweredNo) {
  InstalledTerminal terminal;
  testing::internal::CaptureStderr();
  // The test's standard input is not a terminal when run by CTest; skip otherwise.
  const bool interactive = isatty(STDIN_FILENO) && isatty(STDERR_FILENO);
  if (interactive) {
    testing::internal::GetCapturedStderr();
    GTEST_SKIP() << "running on a terminal";
  }
  EXPECT_FALSE(AskYesNo("File exists. Overwrite?", "Select Output"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Select Output: File exists. Overwrite? No (no terminal to ask; --yes answers Yes)\n");
}
