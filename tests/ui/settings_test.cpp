/*
 * Tests that the skin index and the audio encoder options are read back from the saved settings,
 * that choosing a skin in the main window applies and stores it, and that the audio options dialog
 * maps option values onto its controls and back. SavedSettings clears the store before and after
 * each test, so no stored value carries from one test into another.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QSettings>
#include <QSpinBox>

#include "core/synchronizer.h"
#include "ui/lame_options_dialog.h"
#include "ui/main_window.h"
#include "ui/qt_synchronizer.h"
#include "ui/settings.h"
#include "ui/skins.h"

namespace {

// Every test and every check reads and writes through this same organisation and application pair.
QSettings Store() { return QSettings("TovikVideoConverter", "TovikVideoConverter"); }

class SavedSettings : public testing::Test {
 protected:
  void SetUp() override { Store().clear(); }
  void TearDown() override { Store().clear(); }
};

TEST_F(SavedSettings, SkinIndexFromTheStore) {
  // With nothing stored, the index is read five times and each read may be any of the first three
  // skins, not one fixed value.
  for (int start = 0; start < 5; ++start) {
    const int first = tovik::ui::ReadSkinIndex();  // none stored: Default, Dream or Mac
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 2);
  }
  // Stored values paired with the index expected back: 3 and 5 pass through, while 6, 9, -1 and
  // the text "Mac" all fall back to 0.
  const std::pair<QVariant, int> cases[] = {{3, 3}, {5, 5}, {6, 0}, {9, 0}, {-1, 0}, {"Mac", 0}};
  for (const auto& [stored, expected] : cases) {
    Store().setValue("SkinType", stored);
    EXPECT_EQ(tovik::ui::ReadSkinIndex(), expected) << stored.toString().toStdString();
  }
}

TEST_F(SavedSettings, ChosenSkinIsAppliedAtOnceAndSurvivesARestart) {
  TQtSynchronizer synchronizer;
  TTovikVideoForm window(synchronizer);
  window.show();
  const QColor before = window.palette().color(QPalette::Window);
  // Triggering the menu action must both repaint the open window and store the index.
  window.skinActions[5]->trigger();  // "X-Pulse"
  EXPECT_EQ(window.skinActions[5]->text(), "X-Pulse");
  EXPECT_EQ(tovik::ui::AppliedSkin(), 5);
  EXPECT_NE(window.palette().color(QPalette::Window), before);
  EXPECT_EQ(tovik::ui::ReadSkinIndex(), 5);  // what the next start reads
  // The applied skin is application-wide, so it is reset to 0 before later tests run.
  tovik::ui::ApplySkin(0);
}

TEST_F(SavedSettings, SkinsLookDifferent) {
  std::vector<QRgb> windows;
  for (int index = 0; index < tovik::ui::kSkinCount; ++index) {
    tovik::ui::ApplySkin(index);
    const QRgb colour = QApplication::palette().color(QPalette::Window).rgb();
    // Each skin's window colour is counted among the colours seen so far, and the count must be
    // zero.
    EXPECT_EQ(std::count(windows.begin(), windows.end(), colour), 0) << tovik::ui::SkinName(index);
    windows.push_back(colour);
  }
  tovik::ui::ApplySkin(0);
}

TEST_F(SavedSettings, LameOptionsFromTheStore) {
  // With nothing stored, the defaults are bitrate 192, stereo 0, quality 3, lowpass 19500 and
  // highpass -1, in the order of the keys set below.
  EXPECT_EQ(tovik::ui::ReadLameOptions(), tovik::ui::LameOptions({192, 0, 3, 19500, -1}));
  QSettings store = Store();
  store.setValue("Lame/bitrate", "200");
  store.setValue("Lame/stereo", "1");
  store.setValue("Lame/quality", "fast");  // not a number: 0
  // Only the leading number of "16000Hz" counts, so it reads back as 16000.
  store.setValue("Lame/lowpass", "16000Hz");
  store.setValue("Lame/highpass", "-1");
  // The values are written out before ReadLameOptions reads the store.
  store.sync();
  EXPECT_EQ(tovik::ui::ReadLameOptions(), tovik::ui::LameOptions({200, 1, 0, 16000, -1}));
}

TEST(AudioOptionDialog, OpensAtTheNextBitrateAndReturnsTheControls) {
  // 200 is not a listed rate, so the dialog opens at the next higher entry, 224, and Options()
  // reports 224.
  TOrvoLameForm dialog({200, 1, 5, 16000, 80});
  EXPECT_EQ(dialog.windowTitle(), "Audio Option");
  EXPECT_EQ(dialog.bitrateCombo->currentText(), "224 KBits");
  EXPECT_EQ(dialog.qualityCombo->currentText(), "Q5 Medium");
  EXPECT_EQ(dialog.channelCombo->currentText(), "Join Stereo");
  EXPECT_EQ(dialog.Options(), tovik::ui::LameOptions({224, 1, 5, 16000, 80}));

  dialog.bitrateCombo->setCurrentText("96 KBits");
  dialog.qualityCombo->setCurrentIndex(0);
  dialog.channelCombo->setCurrentIndex(0);
  dialog.highpassEdit->setValue(-1);
  // Quality index 0 maps back to quality 1, and channel index 0 maps back to stereo 0.
  EXPECT_EQ(dialog.Options(), tovik::ui::LameOptions({96, 0, 1, 16000, -1}));

  // Above the table no item is chosen, and the rate is kept rather than invented.
  TOrvoLameForm high({448, 0, 3, 19500, -1});
  // 448 is above the highest listed rate.
  EXPECT_EQ(high.bitrateCombo->currentIndex(), -1);
  EXPECT_EQ(high.Options().nLameBitrate, 448);
}

}  // namespace
