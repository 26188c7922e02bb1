#include <gtest/gtest.h>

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
