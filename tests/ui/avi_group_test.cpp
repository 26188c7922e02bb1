// The wizard's AVI group: the compressors and sound formats the AVI writer
// offers, our settings dialog that fills the compressor's options block, the
// "Audio Option" dialog and the "Select Audio Codec" chooser, and an AVI
// conversion through the window that carries what was chosen.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/aligned_alloc.h"
#include "base/output_type_codes.h"
#include "core/presets.h"
#include "media/video_group.h"
#include "platform/ffmpeg/audio_encoder.h"
#include "platform/ffmpeg/video_compressor.h"
#include "platform/messages/scripted_backend.h"
#include "test_support.h"
#include "ui/compressor_options_dialog.h"
#include "ui/conversion_wizard.h"
#include "ui/lame_options_dialog.h"
#include "ui/main_window.h"
#include "ui/qt_synchronizer.h"
#include "ui/settings.h"
#include "ui_test_support.h"
#include "writers/avi/avi_engine.h"
#include "writers/avi/lame_settings.h"

namespace {

using testsupport::ShellQuote;
using uitest::NewJob;

// Index of the entry whose text is exactly the given UTF-8 text. findText gives -1 when nothing
// matches, and setCurrentIndex(-1) leaves no entry chosen, so the ASSERT_GE that follows stops a
// test whose compressor is not listed.
int ItemOf(const QComboBox& combo, const char* text) { return combo.findText(QString::fromUtf8(text)); }

// The description the compressor list shows for a named compressor. An unknown name gives an empty
// string instead of dereferencing null, so the text lookup simply finds nothing.
const char* DescriptionOf(const char* compressor) {
  const tovik::VideoCompressorInfo* info = tovik::FindVideoCompressorNamed(compressor);
  return info ? info->szDescription : "";
}

// The combo must list exactly what AVIListCompressors returns for the job's frame size, in the
// same order. The pass-1 button then opens the settings dialog, and only an accepted dialog writes
// into hCodecState1 under the compressor's fourcc handler.
TEST(WizardAviGroup, ListsTheWriterCompressorsAndFillsTheOptionsBlock) {
  const tovik::VideoCompressorInfo* msmpeg4 = tovik::FindVideoCompressorNamed("msmpeg4v2");
  ASSERT_NE(msmpeg4, nullptr);
  const uint32_t handler = msmpeg4->fccHandler;
  NewJob job;
  std::vector<_AVI_COMPRESSOR_INFO> listed;
  AVIListCompressors(job.block.settings.nWidth, job.block.settings.nHeight, 0, listed);
  ASSERT_FALSE(listed.empty());
  TTovikVideoProperties wizard(&job.block);
  ASSERT_EQ(wizard.codecCombo->count(), static_cast<int>(listed.size()));
  for (size_t i = 0; i < listed.size(); ++i)
    EXPECT_EQ(wizard.codecCombo->itemText(static_cast<int>(i)).toStdString(), listed[i].szDescription);

  wizard.typeButtons[kOutputTypeAVI]->click();
  wizard.codecCombo->setCurrentIndex(ItemOf(*wizard.codecCombo, DescriptionOf("msmpeg4v2")));
  ASSERT_GE(wizard.codecCombo->currentIndex(), 0);
  QString shownCaption;
  // runDialog takes the place of the modal exec. The lambda gets the dialog the wizard built, sets
  // its edits, and returns the result code the wizard would have had from exec.
  wizard.runDialog = [&](QDialog& dialog) {
    auto& settings = dynamic_cast<TCompressorOptionsDialog&>(dialog);
    shownCaption = settings.windowTitle();
    settings.bitrateEdit->setValue(900);
    settings.keyIntervalEdit->setValue(5);
    return static_cast<int>(QDialog::Accepted);
  };
  wizard.pass1Button->click();
  EXPECT_EQ(shownCaption.toStdString(), std::string(DescriptionOf("msmpeg4v2")) + " Settings");
  // Read back from the options block by handler, so the check goes through the storage the writer
  // reads and not through the dialog's widgets.
  tovik::CompressorOptions stored;
  ASSERT_TRUE(AVIReadCompressorState(job.block.settings.hCodecState1, handler, stored));
  EXPECT_EQ(stored.nBitrateKbps, 900);
  EXPECT_EQ(stored.nKeyInterval, 5);

  // Cancel keeps the block as it was; the dialog opens on what it holds.
  wizard.runDialog = [&](QDialog& dialog) {
    auto& settings = dynamic_cast<TCompressorOptionsDialog&>(dialog);
    EXPECT_EQ(settings.bitrateEdit->value(), 900);
    settings.bitrateEdit->setValue(3000);
    return static_cast<int>(QDialog::Rejected);
  };
  wizard.pass1Button->click();
  // The return value is left unchecked because the block was already shown readable above. A
  // rejected dialog must leave 900 in it, not 3000.
  AVIReadCompressorState(job.block.settings.hCodecState1, handler, stored);
  EXPECT_EQ(stored.nBitrateKbps, 900);

  wizard.outputEdit->setText("/tmp/out.avi");
  // accept() runs the wizard's finish step, which is where the chosen description and handler
  // reach the job's settings.
  wizard.accept();
  ASSERT_EQ(wizard.result(), QDialog::Accepted);
  EXPECT_STREQ(job.block.settings.szVideoCodecName, DescriptionOf("msmpeg4v2"));
  EXPECT_EQ(job.block.settings.fccCodecHandler, handler);
  EXPECT_NE(job.block.settings.hCodecState1, nullptr);  // kept through Finish for the writer
}

// Entries 2 and 3 of the audio combo send the same button to two different dialogs. Accepting
// either one marks an audio option as chosen, and rejecting the chooser clears that mark.
TEST(WizardAviGroup, AudioButtonOpensTheLameDialogOrTheFormatChooser) {
  NewJob job;
  TTovikVideoProperties wizard(&job.block);
  wizard.typeButtons[kOutputTypeAVI]->click();
  // The options are shared across tests, so they are reset first. For the stored rate of 200, the
  // dialog is expected to open on 224 KBits.
  tovik::ui::CurrentLameOptions() = {};
  tovik::ui::CurrentLameOptions().nLameBitrate = 200;

  wizard.aviAudioCombo->setCurrentIndex(2);  // "Use Lame"
  QString caption;
  wizard.runDialog = [&](QDialog& dialog) {
    auto& lame = dynamic_cast<TOrvoLameForm&>(dialog);
    caption = lame.windowTitle();
    EXPECT_EQ(lame.bitrateCombo->currentText(), "224 KBits");
    lame.bitrateCombo->setCurrentText("128 KBits");
    return static_cast<int>(QDialog::Accepted);
  };
  wizard.audioButton->click();
  EXPECT_EQ(caption, "Audio Option");
  // Accepting copies the combo's rate into both the interface's options and the writer's copy.
  EXPECT_EQ(tovik::ui::CurrentLameOptions().nLameBitrate, 128);
  EXPECT_EQ(LameGetSettings().nLameBitrate, 128);  // handed to the writer
  EXPECT_TRUE(AVIAudioOptionChosen());

  wizard.aviAudioCombo->setCurrentIndex(3);  // "Use ACM"
  // Taken before the click, so the chooser's row count can be compared with the installed formats.
  const std::vector<tovik::AudioFormatInfo> formats = tovik::InstalledAudioFormats();
  wizard.runDialog = [&](QDialog& dialog) {
    auto& chooser = dynamic_cast<TAudioFormatChooser&>(dialog);
    caption = chooser.windowTitle();
    EXPECT_EQ(chooser.formats->count(), static_cast<int>(formats.size()));
    chooser.formats->setCurrentRow(0);
    return static_cast<int>(QDialog::Accepted);
  };
  wizard.audioButton->click();
  EXPECT_EQ(caption, "Select Audio Codec");
  EXPECT_TRUE(AVIAudioOptionChosen());
  wizard.runDialog = [](QDialog&) { return static_cast<int>(QDialog::Rejected); };
  wizard.audioButton->click();
  EXPECT_FALSE(AVIAudioOptionChosen());  // cancelled: no format chosen
}

// The wizard runs inside the window's runWizard hook. One runDialog serves both the pass-1 dialog
// and the audio dialog by trying each dialog type in turn.
TEST(AviThroughTheWindow, CarriesTheCompressorOptionsAndTheMp3Rate) {
  TOVIK_REQUIRE_TOOLS("ffprobe");
  ScriptedMessageBackend messages;
  TQtSynchronizer synchronizer;
  TTovikVideoForm window(synchronizer);
  testsupport::TempDir folder;
  const std::filesystem::path output = folder / "holiday.avi";
  tovik::ui::CurrentLameOptions() = {};
  window.runWizard = [&](TTovikVideoProperties& wizard) {
    // A two-second 352x288 source at 25 frames/s, so the output should hold 50 video frames.
    wizard.AddSources({"testsrc:2:352x288:25"});
    wizard.typeButtons[kOutputTypeAVI]->click();
    wizard.codecCombo->setCurrentIndex(ItemOf(*wizard.codecCombo, DescriptionOf("msmpeg4v2")));
    wizard.runDialog = [](QDialog& dialog) {
      if (auto* settings = dynamic_cast<TCompressorOptionsDialog*>(&dialog)) settings->keyIntervalEdit->setValue(5);
      if (auto* lame = dynamic_cast<TOrvoLameForm*>(&dialog)) lame->bitrateCombo->setCurrentText("128 KBits");
      return static_cast<int>(QDialog::Accepted);
    };
    wizard.pass1Button->click();
    wizard.aviAudioCombo->setCurrentIndex(2);
    wizard.audioButton->click();
    wizard.outputEdit->setText(QString::fromStdString(output.string()));
    wizard.accept();
    return wizard.result();
  };
  // The false answer declines the window's offer to convert the new row right away, so the job is
  // only added to the list.
  messages.QueueAnswer(false);
  window.NewConversion();
  ASSERT_EQ(window.jobs.Count(), 1u);
  window.quickConvertAction->trigger();
  // The conversion runs while the test thread keeps processing events; this waits up to two
  // minutes for bConverting to drop.
  ASSERT_TRUE(uitest::WaitFor([&] { return !window.bConverting; }, std::chrono::minutes(2)));
  EXPECT_TRUE(messages.Texts(MessageKind::Error).empty());
  EXPECT_EQ(window.statusText->text(), "Video Converting has successfully completed.");

  const auto streams = testsupport::Run("ffprobe -v error -show_entries stream=codec_name,bit_rate -of csv=p=0 " +
                                        ShellQuote(output.string()));
  ASSERT_EQ(streams.exitCode, 0) << streams.output;
  EXPECT_NE(streams.output.find("msmpeg4v2"), std::string::npos) << streams.output;
  // ffprobe prints codec_name,bit_rate for each stream. The audio line must read mp3 at 128000
  // bit/s, the 128 KBits chosen in the dialog.
  EXPECT_NE(streams.output.find("mp3,128000"), std::string::npos) << streams.output;
  const auto packets = testsupport::Run("ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 " +
                                        ShellQuote(output.string()));
  std::istringstream lines(packets.output);
  int frames = 0, keys = 0;
  // One line per video packet, and frames counts every line. rfind('K', 0) == 0 looks only at the
  // first character, so a packet counts as a key frame when its flags begin with K.
  for (std::string line; std::getline(lines, line); ++frames) keys += line.rfind('K', 0) == 0;
  EXPECT_EQ(frames, 50);
  // 50 frames with a key interval of 5 give at least 50 / 5 = 10 key frames.
  EXPECT_GE(keys, 10);  // a key frame at least every 5 frames, as configured
}

}  // namespace
