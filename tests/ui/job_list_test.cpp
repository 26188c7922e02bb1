/*
 * Tests the saved conversion list. Closing the window writes every row to the file at JobListPath.
 * A new window's RestoreJobList rebuilds the rows with their settings, sources, status texts and
 * AVI compressor state. A file that cannot be read is renamed with ".damaged", a single warning
 * says why, and the list starts empty. SetUp deletes both files, so no test reads what another
 * test left behind.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <cstring>
#include <string>
#include <vector>

#include "base/output_type_codes.h"
#include "core/presets.h"
#include "media/video_group.h"
#include "platform/ffmpeg/video_compressor.h"
#include "platform/messages/scripted_backend.h"
#include "ui/conversion_wizard.h"
#include "ui/job_list_file.h"
#include "ui/main_window.h"
#include "ui/qt_synchronizer.h"
#include "writers/avi/avi_engine.h"

namespace {

// A row as New leaves it: the wizard fills sources, type and name.
void AddRow(TTovikVideoForm& window, ScriptedMessageBackend& messages, QStringList sources, int type,
            const QString& output) {
  // Captures by copy, because the window keeps runWizard after AddRow returns.
  window.runWizard = [=](TTovikVideoProperties& wizard) {
    wizard.AddSources(sources);
    wizard.typeButtons[type]->click();
    if (type == kOutputTypeAVI) wizard.codecCombo->setCurrentIndex(0);  // any compressor
    if (type == kOutputTypeWMV) wizard.profileCombo->setCurrentIndex(2);
    wizard.outputEdit->setText(output);
    wizard.accept();
    return wizard.result();
  };
  messages.QueueAnswer(false);  // not now
  const uint32_t before = window.jobs.Count();
  window.NewConversion();
  // One finished wizard adds exactly one row; the output name is printed if it does not.
  EXPECT_EQ(window.jobs.Count(), before + 1) << output.toStdString();
}

QString StatusOf(const TTovikVideoForm& window, int row) {
  return window.conversionList->topLevelItem(row)->text(tovik::ui::kStatusColumn);
}

// The settings without the compressor blocks, whose addresses differ from run to run.
_VID_ENC_SETTINGS WithoutBlocks(_VID_ENC_SETTINGS settings) {
  // Both blocks are set to null so that memcmp compares only the plain settings. Block contents
  // are checked separately through AVIReadCompressorState.
  settings.hCodecState1 = settings.hCodecState2 = nullptr;
  return settings;
}

class JobList : public testing::Test {
 protected:
  ScriptedMessageBackend messages;
  TQtSynchronizer synchronizer;
  void SetUp() override {
    QFile::remove(tovik::ui::JobListPath());
    QFile::remove(tovik::ui::JobListPath() + ".damaged");
  }
};

TEST_F(JobList, SavedOnCloseAndTheSameAfterARestart) {
  std::vector<_VID_ENC_SETTINGS> before;
  tovik::CompressorOptions chosen;
  {
    TTovikVideoForm window(synchronizer);
    AddRow(window, messages, {"testsrc:2:352x288:25", "testsrc:1:352x288:25"}, kOutputTypeDVD, "/tmp/holiday.mpg");
    AddRow(window, messages, {"testsrc:1:320x240:30"}, kOutputTypeAVI, "/tmp/Ferien – ä.avi");
    AddRow(window, messages, {"testsrc:1:640x360:25"}, kOutputTypeWMV, "/tmp/phone.wmv");
    // Status texts are set by hand to show that the status column survives a restart.
    window.conversionList->topLevelItem(0)->setText(tovik::ui::kStatusColumn, "Done");
    window.conversionList->topLevelItem(1)->setText(tovik::ui::kStatusColumn, "Failed: the disk is full");
    // The AVI row's compressor settings, as its "Pass 1 Settings" dialog leaves them.
    _VID_ENC_SETTINGS& avi = window.jobs[1].settings;
    avi.fccCodecHandler = 0x44495658;
    chosen.fccHandler = avi.fccCodecHandler;
    chosen.nBitrateKbps = 2345;
    chosen.nKeyInterval = 99;
    // The block is built from the chosen options, which are read back after the restart and
    // compared.
    avi.hCodecState1 = AVINewCompressorState(chosen);
    avi.nVolumeMode = 5;
    avi.nVolumeSizeMB = 4000;
    avi.dCropLeft = 0.125;
    // Copies are taken before close, because the window and its jobs are gone once this scope
    // ends.
    for (const _VID_CONTROL_BLOCK& job : window.jobs) before.push_back(WithoutBlocks(job.settings));
    // Nothing is converting, so close succeeds, and closing is what writes the file.
    ASSERT_TRUE(window.close());
  }
  ASSERT_TRUE(QFile::exists(tovik::ui::JobListPath()));

  TTovikVideoForm restarted(synchronizer);
  restarted.RestoreJobList();
  EXPECT_TRUE(messages.Texts(MessageKind::Warning).empty());
  ASSERT_EQ(restarted.jobs.Count(), 3u);
  ASSERT_EQ(restarted.conversionList->topLevelItemCount(), 3);
  for (uint32_t row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    const _VID_ENC_SETTINGS after = WithoutBlocks(restarted.jobs[row].settings);
    EXPECT_EQ(std::memcmp(&after, &before[row], sizeof after), 0);
  }
  EXPECT_EQ(restarted.jobs[0].pSourceGroup->Members.Count(), 2u);
  // 2 seconds plus 1 second at 25 fps gives 75 frames.
  EXPECT_EQ(restarted.jobs[0].pSourceGroup->nFrameCount, 75u);
  EXPECT_STREQ(restarted.jobs[0].pSourceGroup->Members[1]->Path(), "testsrc:1:352x288:25");
  // A name with a non-ASCII letter and a dash comes back unchanged.
  EXPECT_EQ(restarted.conversionList->topLevelItem(1)->text(0), "/tmp/Ferien – ä.avi");
  EXPECT_EQ(restarted.conversionList->topLevelItem(0)->text(3), "75");
  EXPECT_EQ(StatusOf(restarted, 0), "Done");
  EXPECT_EQ(StatusOf(restarted, 1), "Failed: the disk is full");
  EXPECT_EQ(StatusOf(restarted, 2), "");
  tovik::CompressorOptions read;
  ASSERT_TRUE(AVIReadCompressorState(restarted.jobs[1].settings.hCodecState1, chosen.fccHandler, read));
  EXPECT_EQ(read.nBitrateKbps, 2345);
  EXPECT_EQ(read.nKeyInterval, 99);
  // Pass 2 had no block, and it is restored as null rather than as an empty block.
  EXPECT_EQ(restarted.jobs[1].settings.hCodecState2, nullptr);

  // The restored rows convert like new ones: nothing of the old run's pointers is left.
  EXPECT_EQ(restarted.jobs[0].pThread, nullptr);
  EXPECT_EQ(restarted.jobs[0].pEncoder, nullptr);
}

TEST_F(JobList, AnUnreadableFileIsSetAsideWithAMessageAndTheListStartsEmpty) {
  {
    TTovikVideoForm window(synchronizer);
    AddRow(window, messages, {"testsrc:1:352x288:25"}, kOutputTypeVCD, "/tmp/one.mpg");
    ASSERT_TRUE(window.close());
  }
  QFile saved(tovik::ui::JobListPath());
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray whole = saved.readAll();
  saved.close();

  struct Case {
    const char* what;
    QByteArray contents;
    const char* reason;
  };
  // The bad variants are made by editing real saved text. A replace that finds no match would
  // leave the file whole, which the check at the top of the loop catches.
  QByteArray olderVersion = whole;
  olderVersion.replace("\"version\": 1", "\"version\": 0");
  QByteArray wrongSetting = whole;
  wrongSetting.replace("\"nWidth\": 352", "\"nWidth\": \"wide\"");
  const Case cases[] = {
      {"cut short", whole.left(whole.size() / 2), "damaged or cut short"},
      {"empty", QByteArray(), "damaged or cut short"},
      {"no list in it", "{\"version\": 1, \"jobs\": 7}", "holds no conversion list"},
      {"an older version", olderVersion, "another version"},
      {"a setting of the wrong kind", wrongSetting, "nWidth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case must differ from the good file; otherwise it would be read without trouble.
    ASSERT_NE(c.contents, whole);
    messages.Clear();
    QFile file(tovik::ui::JobListPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.contents);
    file.close();

    TTovikVideoForm window(synchronizer);
    window.RestoreJobList();
    EXPECT_EQ(window.jobs.Count(), 0u);
    EXPECT_EQ(window.conversionList->topLevelItemCount(), 0);
    const auto warnings = messages.Texts(MessageKind::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("could not be read"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find(c.reason), std::string::npos) << warnings[0];
    // The warning also names where the file went.
    EXPECT_NE(warnings[0].find("set aside as " + tovik::ui::JobListPath().toStdString() + ".damaged"),
              std::string::npos)
        << warnings[0];
    // The file under the usual name is gone, so the next start does not try to read it again.
    EXPECT_FALSE(QFile::exists(tovik::ui::JobListPath()));
    QFile aside(tovik::ui::JobListPath() + ".damaged");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    // The set-aside file keeps the bytes as they were. From the second case on, a .damaged file
    // already exists, so this also shows that the new one replaces it.
    EXPECT_EQ(aside.readAll(), c.contents);
  }
}

}  // namespace
