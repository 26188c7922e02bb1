// The wizard's Windows Media group and a Windows Media conversion driven
// through the window: the profile chosen is the one the file is written at,
// and the window, which runs this encoder itself, refuses to close meanwhile.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTimer>
#include <QLabel>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/output_type_codes.h"
#include "core/presets.h"
#include "media/video_group.h"
#include "platform/messages/scripted_backend.h"
#include "test_support.h"
#include "ui/conversion_wizard.h"
#include "ui/main_window.h"
#include "ui/qt_synchronizer.h"
#include "ui_test_support.h"
#include "writers/wmv/wmv_profiles.h"

namespace {

using testsupport::ShellQuote;

// The wizard's profile list must match the writer's own list item for item, and the choice must be
// stored in the job's settings.
TEST(WizardWindowsMediaGroup, ListsTheWriterProfilesAndStoresTheChoice) {
  ScriptedMessageBackend messages;
  std::vector<std::string> names;
  WmvListProfiles(names);
  ASSERT_FALSE(names.empty());

  auto group = std::make_unique<TOrvoVideoGroupObject>();
  _VID_CONTROL_BLOCK block = EmptyControlBlock();
  block.pSourceGroup = group.get();
  FillPresetForType(kOutputTypeVCD, &block.settings);
  {
    TTovikVideoProperties wizard(&block);
    ASSERT_EQ(wizard.profileCombo->count(), static_cast<int>(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(wizard.profileCombo->itemText(static_cast<int>(i)).toStdString(), names[i]);
    EXPECT_EQ(wizard.profileCombo->currentIndex(), -1);  // the user chooses; none is taken for him
    wizard.typeButtons[kOutputTypeASF]->click();
    wizard.outputEdit->setText("/tmp/talk.asf");
    // Accepting with no profile chosen gives exactly this one error, and the dialog is accepted
    // only after index 2 is chosen.
    wizard.accept();
    EXPECT_EQ(messages.Texts(MessageKind::Error), std::vector<std::string>{"Please choose Output Quality!"});
    wizard.profileCombo->setCurrentIndex(2);
    wizard.accept();
    ASSERT_EQ(wizard.result(), QDialog::Accepted);
  }
  // These checks run after the wizard is destroyed, so they read what it wrote into the block.
  EXPECT_EQ(block.settings.nOutputType, kOutputTypeASF);
  EXPECT_EQ(block.settings.nWmvProfileIndex, 2);
  // The job holds the frame the writer makes, not the preset's.
  EXPECT_EQ(block.settings.nWidth, FindWmvProfile(2)->nWidth);
  EXPECT_EQ(block.settings.nHeight, FindWmvProfile(2)->nHeight);
  // A wizard reopened on the same block selects the stored profile again.
  TTovikVideoProperties reopened(&block);
  EXPECT_EQ(reopened.profileCombo->currentIndex(), 2);
}

TEST(WindowsMediaThroughTheWindow, WritesTheChosenProfileAndRefusesToCloseMeanwhile) {
  TOVIK_REQUIRE_TOOLS("ffprobe");
  ScriptedMessageBackend messages;
  TQtSynchronizer synchronizer;
  TTovikVideoForm window(synchronizer);
  testsupport::TempDir folder;
  const std::filesystem::path output = folder / "talk.wmv";
  constexpr int kProfile = 2;
  const _WMV_PROFILE& profile = *FindWmvProfile(kProfile);

  // runWizard stands in for the interactive wizard. The test expects 100 frames in total from this
  // source, and the file must be written at the chosen profile.
  window.runWizard = [&](TTovikVideoProperties& wizard) {
    wizard.AddSources({"testsrc:4:352x288:25"});
    wizard.typeButtons[kOutputTypeWMV]->click();
    wizard.profileCombo->setCurrentIndex(kProfile);
    wizard.outputEdit->setText(QString::fromStdString(output.string()));
    wizard.accept();
    return wizard.result();
  };
  messages.QueueAnswer(false);  // not "convert it now"
  window.NewConversion();
  // With the answer queued as false, the job is only added, not converted yet.
  ASSERT_EQ(window.jobs.Count(), 1u);
  window.show();

  // The encoder works on this thread and lets it run timers between frames:
  // the close request comes from one, in the middle of the conversion.
  bool closed = true;
  QString progressAtClose;
  QTimer closer;
  // The timer fires every millisecond but acts only once the progress text appears. It stops
  // itself so close is requested once, and it clears earlier messages so the refusal is the first
  // one shown.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (!window.statusText->text().startsWith("Converted frames: ")) return;
    closer.stop();
    progressAtClose = window.statusText->text();
    messages.Clear();
    closed = window.close();
  });
  closer.start(1);
  window.quickConvertAction->trigger();
  // The conversion is done when bConverting clears, with a limit of two minutes.
  ASSERT_TRUE(uitest::WaitFor([&] { return !window.bConverting; }, std::chrono::minutes(2)));

  EXPECT_FALSE(closed);
  EXPECT_TRUE(progressAtClose.endsWith(" total frames: 100")) << progressAtClose.toStdString();
  // A close taken at the last frame would not prove that it came mid-conversion.
  EXPECT_NE(progressAtClose, "Converted frames: 100 total frames: 100");
  ASSERT_FALSE(messages.Shown().empty());
  EXPECT_EQ(messages.Shown()[0].text, "Video converting doesn't complete.Please stop first!");
  EXPECT_EQ(messages.Shown()[0].caption, "Information");
  // The refused close does not stop the job: it still completes, and the gauge returns to 0.
  EXPECT_EQ(window.statusText->text(), "Video Converting has successfully completed.");
  EXPECT_EQ(window.gauge->value(), 0);

  // With nw=1, ffprobe prints bare key=value lines, so each stream's codec, size or rate fields
  // follow one another and can be matched as one string.
  const auto probe = testsupport::Run("ffprobe -v error -show_entries format=format_name:stream=codec_name,width,height,sample_rate "
                         "-of default=nw=1 " + ShellQuote(output.string()));
  ASSERT_EQ(probe.exitCode, 0) << probe.output;
  EXPECT_NE(probe.output.find("format_name=asf"), std::string::npos) << probe.output;
  EXPECT_NE(probe.output.find("codec_name=wmv2\nwidth=" + std::to_string(profile.nWidth) +
                              "\nheight=" + std::to_string(profile.nHeight)),
            std::string::npos)
      << probe.output;
  EXPECT_NE(probe.output.find("codec_name=wmav2\nsample_rate=" + std::to_string(profile.nSampleRate)),
            std::string::npos)
      << probe.output;
  // All 100 source frames must reach the file despite the refused close.
  EXPECT_EQ(testsupport::CountVideoFrames(output), 100);
}

}  // namespace
