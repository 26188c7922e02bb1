// The compressor settings blocks the wizard's "Pass 1/2 Settings" store in a
// row belong to that row: cancelling New, deleting the row, retyping it and
// closing the window give them back.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QRadioButton>

#include "base/aligned_alloc.h"
#include "base/output_type_codes.h"
#include "platform/messages/scripted_backend.h"
#include "ui/conversion_wizard.h"
#include "ui/main_window.h"
#include "ui/qt_synchronizer.h"

namespace {

// The wizard as a person uses it who configured both passes, then pressed `finish` or Cancel.
std::function<int(TTovikVideoProperties&)> ConfigureBothPasses(bool finish) {
  return [finish](TTovikVideoProperties& wizard) {
    wizard.AddSources({"testsrc:1:160x120:25"});
    wizard.typeButtons[kOutputTypeVCD]->click();
    wizard.outputEdit->setText("/tmp/states.mpg");
    wizard.Job()->settings.hCodecState1 = AlignedAlloc(32);
    wizard.Job()->settings.hCodecState2 = AlignedAlloc(32);
    finish ? wizard.accept() : wizard.reject();
    return wizard.result();
  };
}

TEST(CodecStates, GoWithTheRowThatHoldsThem) {
  ScriptedMessageBackend messages;
  TQtSynchronizer synchronizer;
  const size_t before = tovik::AlignedBlockCount();
  {
    TTovikVideoForm window(synchronizer);
    window.runWizard = ConfigureBothPasses(false);
    window.NewConversion();
    EXPECT_EQ(tovik::AlignedBlockCount(), before);  // New, then Cancel

    window.runWizard = ConfigureBothPasses(true);
    for (int row = 0; row < 3; ++row) {
      messages.QueueAnswer(false);
      window.NewConversion();
    }
    ASSERT_EQ(window.jobs.Count(), 3u);
    EXPECT_EQ(tovik::AlignedBlockCount(), before + 6);
    window.SelectRow(0);
    window.deleteAction->trigger();
    EXPECT_EQ(tovik::AlignedBlockCount(), before + 4);
    window.SelectRow(0);
    window.typeActions[kOutputTypeDVD]->trigger();  // the preset starts without blocks
    EXPECT_EQ(tovik::AlignedBlockCount(), before + 2);
  }
  EXPECT_EQ(tovik::AlignedBlockCount(), before);  // the window closed with a row left
}

}  // namespace
