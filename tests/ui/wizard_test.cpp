/*
 * Tests the conversion wizard by building it on a fresh job's block, driving its widgets directly
 * (type buttons, text fields, combos, AddSources, accept or reject), and then checking what the
 * controls show and what Finish writes into job.block.settings and the job's group. Sources are
 * testsrc descriptors or one-frame Y4M files of a chosen shape written to the test's temp
 * directory. Many cases click VCD, add sources and only then click their own type, so the checked
 * values are those left by a type change with sources present. A separate namespace checks how the
 * source preview turns a stored frame into an image.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/field_order.h"
#include "base/output_type_codes.h"
#include "core/output_types.h"
#include "core/presets.h"
#include "media/video_group.h"
#include "platform/messages/scripted_backend.h"
#include "ui/conversion_wizard.h"
#include "ui/source_preview.h"
#include "ui_test_support.h"

namespace {

// One second of 160x120 at 25 frames/s, so 25 frames: a 1 s and a 2 s clip together give the
// 75-frame group total checked below.
constexpr const char* kClip = "testsrc:1:160x120:25";

using uitest::NewJob;

// A one-frame Y4M file of width x height square pixels, so that its shape is
// known (the built-in clip fills any frame).
std::string SourceOfShape(int width, int height) {
  // The shape is part of the name, so the same shape rewrites one file and different shapes never
  // overwrite each other.
  const std::filesystem::path path =
      std::filesystem::path(testing::TempDir()) / ("shape" + std::to_string(width) + "x" + std::to_string(height) + ".y4m");
  std::ofstream file(path, std::ios::binary);
  // Y4M stream header: width, height, 25/1 rate, progressive, square pixels, 4:2:0 chroma; then
  // the single FRAME marker.
  file << "YUV4MPEG2 W" << width << " H" << height << " F25:1 Ip A1:1 C420jpeg\nFRAME\n";
  // A 4:2:0 frame is the luma plane plus two quarter-size chroma planes, width*height*3/2 bytes;
  // for 640x272 that is 174080*3/2 = 261120 bytes.
  file << std::string(static_cast<size_t>(width * height * 3 / 2), '\x80');
  return path.string();
}

// With no source, DVD takes its preset picture of 720x576 at 25.00, and each type change swaps
// only the extension of the output name.
TEST(ConversionWizard, DvdTypeChangeRenamesTheFileAndTakesThePresetPicture) {
  NewJob job;
  TTovikVideoProperties wizard(&job.block);
  wizard.outputEdit->setText("/home/ana/movies/clip.avi");
  wizard.typeButtons[kOutputTypeDVD]->click();
  EXPECT_EQ(wizard.outputEdit->text(), "/home/ana/movies/clip.mpg");
  EXPECT_EQ(wizard.widthEdit->value(), 720);
  EXPECT_EQ(wizard.heightEdit->value(), 576);
  EXPECT_EQ(wizard.frameRateCombo->currentText(), "25.00");
  wizard.typeButtons[kOutputTypeWMV]->click();
  EXPECT_EQ(wizard.outputEdit->text(), "/home/ana/movies/clip.wmv");
}

// The first source sets the standard, the shape and the type its volumes, as
// on the command line.
TEST(ConversionWizard, DefaultsComeFromTheSourceAsOnTheCommandLine) {
  // 640x272 and 640x360 are both wide shapes; the table shows DVD and SVCD showing 16:9 for them
  // while VCD stays at 4:3.
  const std::string wide = SourceOfShape(640, 272), hd = SourceOfShape(640, 360);
  const struct {
    std::string source;
    int type;
    int height;
    const char* rate;
    // Expected volumeCombo index; the cases give 0 for DVD and 5 for VCD and SVCD.
    int volumeMode;
    const char* shape;  // shown and written; VCD has no choice
  } cases[] = {
      {"testsrc:1:320x240:29.97", kOutputTypeDVD, 480, "29.97", 0, "4:3"},
      {"testsrc:1:320x240:25", kOutputTypeDVD, 576, "25.00", 0, "4:3"},
      {"testsrc:1:320x240:29.97", kOutputTypeVCD, 240, "29.97", 5, "4:3"},
      {"testsrc:1:320x240:23.976", kOutputTypeDVD, 480, "23.98", 0, "4:3"},
      {wide, kOutputTypeDVD, 576, "25.00", 0, "16:9"},
      {hd, kOutputTypeSVCD, 576, "25.00", 5, "16:9"},
      {hd, kOutputTypeVCD, 288, "25.00", 5, "4:3"},
  };
  // 29.97 and 23.976 sources give the 480-line standard and 25 gives 576; VCD halves these to 240
  // and 288.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source + " type " + std::to_string(c.type));
    NewJob job;
    TTovikVideoProperties wizard(&job.block);
    wizard.typeButtons[kOutputTypeVCD]->click();
    wizard.AddSources({QString::fromStdString(c.source)});
    wizard.typeButtons[c.type]->click();
    EXPECT_EQ(wizard.heightEdit->value(), c.height);
    EXPECT_EQ(wizard.frameRateCombo->currentText(), c.rate);
    EXPECT_EQ(wizard.volumeCombo->currentIndex(), c.volumeMode);
    EXPECT_EQ(wizard.shapeCombo->currentText(), c.shape);
    // Some name is needed or Finish refuses the job.
    wizard.outputEdit->setText("/tmp/x.mpg");
    wizard.accept();
    // An assert, so a refused case stops before its settings are read.
    ASSERT_EQ(wizard.result(), QDialog::Accepted);
    // A DVD of film plays at 29.97 by 3:2 pulldown.
    EXPECT_EQ(job.block.settings.bPulldown32, std::string(c.rate) == "23.98" ? 1 : 0);
    // The written aspect code follows the shape the combo shows, including VCD's fixed 4:3.
    EXPECT_EQ(job.block.settings.nAspectCode,
              std::string(c.shape) == "16:9" ? tovik::kAspectCode16x9 : tovik::kAspectCode4x3);
  }
}

// The shown shape is a choice: 4:3 picked for a wide source stays 4:3, and a
// job opened again shows what it holds.
TEST(ConversionWizard, TheUsersShapeHoldsOverTheSources) {
  // One job serves both wizards, so the reopened one reads what the first wrote.
  NewJob job;
  {
    // The inner scope destroys the first wizard before the job is checked and reopened.
    TTovikVideoProperties wizard(&job.block);
    wizard.typeButtons[kOutputTypeDVD]->click();
    wizard.AddSources({QString::fromStdString(SourceOfShape(640, 272))});
    ASSERT_EQ(wizard.shapeCombo->currentText(), "16:9");
    wizard.shapeCombo->setCurrentText("4:3");
    wizard.outputEdit->setText("/tmp/x.mpg");
    wizard.accept();
    ASSERT_EQ(wizard.result(), QDialog::Accepted);
  }
  EXPECT_EQ(job.block.settings.nAspectCode, tovik::kAspectCode4x3);
  // The stored code is changed by hand, so the reopened combo showing 16:9 proves it reads the job
  // and not a source.
  job.block.settings.nAspectCode = tovik::kAspectCode16x9;
  TTovikVideoProperties reopened(&job.block);
  EXPECT_EQ(reopened.shapeCombo->currentText(), "16:9");
  EXPECT_TRUE(reopened.shapeCombo->isEnabled());
}

// AVI and Windows Media have no PAL/NTSC rule: the source's own rate, shown
// and finished with, as the command line keeps it.
TEST(ConversionWizard, AviAndWindowsMediaKeepTheSourcesRate) {
  const struct {
    const char* source;
    int type;
    const char* rate;
  } cases[] = {
      {"testsrc:1:320x240:29.97", kOutputTypeAVI, "29.97"}, {"testsrc:1:320x240:23.976", kOutputTypeAVI, "23.98"},
      {"testsrc:1:320x240:29.97", kOutputTypeWMV, "29.97"}, {"testsrc:1:320x240:25", kOutputTypeWMV, "25.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " type " + std::to_string(c.type));
    NewJob job;
    TTovikVideoProperties wizard(&job.block);
    wizard.typeButtons[kOutputTypeVCD]->click();
    // The source's own rate must survive the click to AVI or WMV rather than being replaced by 25
    // or 29.97.
    wizard.AddSources({c.source});
    wizard.typeButtons[c.type]->click();
    EXPECT_EQ(wizard.frameRateCombo->currentText(), c.rate);
    // A codec or profile choice is required, or Finish shows an error, as
    // FinishNeedsANameAndRefusesWhatCannotBeWritten shows.
    if (c.type == kOutputTypeAVI) wizard.codecCombo->setCurrentIndex(0);  // any compressor
    else wizard.profileCombo->setCurrentIndex(2);
    wizard.outputEdit->setText(c.type == kOutputTypeAVI ? "/tmp/x.avi" : "/tmp/x.wmv");
    wizard.accept();
    ASSERT_EQ(wizard.result(), QDialog::Accepted);
    // FrameRateText maps the stored rate index back to the text the combo showed.
    EXPECT_EQ(FrameRateText(job.block.settings.nFrameRateIndex), c.rate);
  }
}

// One wizard walks every type in turn, so each row is checked after a change away from the
// previous type.
TEST(ConversionWizard, ControlGroupsFollowTheType) {
  struct Case {
    int type;
    bool avi, volume, mpeg, wmv, shape;
  };
  const Case cases[] = {
      {kOutputTypeVCD, false, true, true, false, false}, {kOutputTypeDVD, false, true, true, false, true},
      {kOutputTypeAVI, true, true, false, false, false}, {kOutputTypeWMV, false, false, false, true, false},
      {kOutputTypeASF, false, false, false, true, false}, {kOutputTypeMPEG1, false, true, true, false, false},
      {kOutputTypeSVCD, false, true, true, false, true},
  };
  NewJob job;
  TTovikVideoProperties wizard(&job.block);
  for (const Case& c : cases) {
    wizard.typeButtons[c.type]->click();
    EXPECT_EQ(wizard.aviGroup->isEnabled(), c.avi) << c.type;
    EXPECT_EQ(wizard.volumeGroup->isEnabled(), c.volume) << c.type;
    EXPECT_EQ(wizard.mpegGroup->isEnabled(), c.mpeg) << c.type;
    EXPECT_EQ(wizard.wmvGroup->isEnabled(), c.wmv) << c.type;
    EXPECT_EQ(wizard.shapeCombo->isEnabled(), c.shape) << c.type;
  }
  // Inside the AVI group the buttons follow their check box and the audio path.
  wizard.typeButtons[kOutputTypeAVI]->click();
  wizard.secondPassBox->setChecked(false);
  EXPECT_FALSE(wizard.pass2Button->isEnabled());
  wizard.secondPassBox->setChecked(true);
  EXPECT_TRUE(wizard.pass2Button->isEnabled());
  // Items 0 and 1 keep the caption "Audio" and leave the button disabled; items 2 and 3 rename it
  // and enable it.
  const std::pair<int, const char*> audio[] = {{0, "Audio"}, {1, "Audio"}, {2, "Audio Lame"}, {3, "Audio ACM"}};
  for (const auto& [item, caption] : audio) {
    wizard.aviAudioCombo->setCurrentIndex(item);
    EXPECT_EQ(wizard.audioButton->text(), caption);
    EXPECT_EQ(wizard.audioButton->isEnabled(), item >= 2);
  }
}

TEST(ConversionWizard, PalAndNtscFollowTheTypeWidth) {
  struct Case {
    int type;
    bool pal;
    int width, height;
    const char* rate;
  };
  const Case cases[] = {
      {kOutputTypeVCD, false, 352, 240, "29.97"}, {kOutputTypeVCD, true, 352, 288, "25.00"},
      {kOutputTypeDVD, false, 720, 480, "29.97"}, {kOutputTypeMPEG2, true, 720, 576, "25.00"},
      {kOutputTypeAVI, false, 352, 240, "29.97"},
  };
  NewJob job;
  TTovikVideoProperties wizard(&job.block);
  for (const Case& c : cases) {
    wizard.typeButtons[c.type]->click();
    (c.pal ? wizard.palButton : wizard.ntscButton)->click();
    EXPECT_EQ(wizard.widthEdit->value(), c.width) << c.type;
    EXPECT_EQ(wizard.heightEdit->value(), c.height) << c.type;
    EXPECT_EQ(wizard.frameRateCombo->currentText(), c.rate) << c.type;
  }
  wizard.typeButtons[kOutputTypeDVD]->click();
  wizard.ntscButton->click();
  // From DVD at NTSC, restore here brings back 576 lines at 25.00.
  wizard.restoreButton->click();
  EXPECT_EQ(wizard.heightEdit->value(), 576);
  EXPECT_EQ(wizard.frameRateCombo->currentText(), "25.00");
}

TEST(ConversionWizard, FinishNeedsANameAndRefusesWhatCannotBeWritten) {
  // Records the messages shown while the test runs, so their kinds and texts can be checked.
  ScriptedMessageBackend messages;
  NewJob job;
  TTovikVideoProperties wizard(&job.block);
  // Finish needs both an output name and at least one source.
  EXPECT_FALSE(wizard.finishButton->isEnabled());
  wizard.outputEdit->setText("/tmp/x.mpg");
  EXPECT_FALSE(wizard.finishButton->isEnabled());  // nothing to convert yet
  wizard.AddSources({"testsrc:1:160x120:25"});
  EXPECT_TRUE(wizard.finishButton->isEnabled());

  wizard.typeButtons[kOutputTypeAVI]->click();  // no compressor chosen
  // Each refused accept adds one error and leaves the dialog open, so the same wizard can try
  // again as WMV.
  wizard.accept();
  wizard.typeButtons[kOutputTypeWMV]->click();  // no profile chosen
  wizard.accept();
  EXPECT_EQ(messages.Texts(MessageKind::Error),
            (std::vector<std::string>{"Please choose Video Codec!", "Please choose Output Quality!"}));
  EXPECT_NE(wizard.result(), QDialog::Accepted);
  // A refused Finish leaves the job's output name as it was.
  EXPECT_STREQ(job.block.settings.szOutputFile, "");  // nothing written yet
}

// A name too long for the system neither widens the wizard off the screen nor
// gets past Finish; the message says which name is too long.
TEST(ConversionWizard, AThreeHundredCharacterNameKeepsTheWizardOnTheScreen) {
  ScriptedMessageBackend messages;
  for (int type : {kOutputTypeVCD, kOutputTypeDVD, kOutputTypeMPEG2}) {
    SCOPED_TRACE(type);
    // Cleared for each type, so exactly one error is expected per type.
    messages.Clear();
    NewJob job;
    TTovikVideoProperties wizard(&job.block);
    wizard.AddSources({kClip});
    wizard.typeButtons[type]->click();
    wizard.discImageBox->setChecked(true);
    // The final name component is 300 'n' plus ".mpg", 304 bytes, which the error below reports
    // against a limit of 255.
    wizard.outputEdit->setText("/tmp/" + QString(300, QChar('n')) + ".mpg");
    wizard.show();
    // Every page is shown and laid out in turn, since any one of them could show the long name at
    // full width.
    for (int page = 0; page < wizard.pages->count(); ++page) {
      wizard.pages->setCurrentIndex(page);
      QApplication::processEvents();
      EXPECT_LE(wizard.minimumSizeHint().width(), 1280);
      EXPECT_LE(wizard.sizeHint().width(), 1280);
      EXPECT_LE(wizard.width(), 1280);
    }
    wizard.accept();
    EXPECT_NE(wizard.result(), QDialog::Accepted);
    const auto errors = messages.Texts(MessageKind::Error);
    ASSERT_EQ(errors.size(), 1u);
    // The message quotes the start of the offending component.
    EXPECT_NE(errors[0].find("the name 'nnnn"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("has 304 bytes, at most 255"), std::string::npos) << errors[0];
    EXPECT_STREQ(job.block.settings.szOutputFile, "");
  }
}

TEST(ConversionWizard, FinishWritesTheControlsIntoTheJob) {
  NewJob job;
  // Any non-null pointer will do; it must come back unchanged after Finish.
  job.block.settings.hCodecState1 = &job;  // a compressor state survives Finish
  TTovikVideoProperties wizard(&job.block);
  wizard.typeButtons[kOutputTypeSVCD]->click();
  wizard.outputEdit->setText("/tmp/out.mpg");
  wizard.videoBitrateEdit->setValue(2000);
  wizard.audioBitrateCombo->setCurrentText("192");
  wizard.qualityCombo->setCurrentIndex(2);
  wizard.mpegPassesCombo->setCurrentIndex(1);
  // For SVCD, bSecondPass follows mpegPassesCombo index 1 and comes out as 1 whatever this box
  // says.
  wizard.secondPassBox->setChecked(false);  // the AVI group's, not this type's
  wizard.volumeCombo->setCurrentIndex(5);
  wizard.volumeSizeEdit->setValue(100);
  wizard.enableVideoBox->setChecked(false);
  wizard.aviAudioCombo->setCurrentIndex(0);
  EXPECT_EQ(wizard.fieldOrderCombo->currentText(), "As the source says");
  wizard.fieldOrderCombo->setCurrentText("Bottom field first");
  wizard.accept();
  ASSERT_EQ(wizard.result(), QDialog::Accepted);
  const _VID_ENC_SETTINGS& s = job.block.settings;
  EXPECT_EQ(s.nOutputType, kOutputTypeSVCD);
  EXPECT_EQ(s.nFieldOrder, tovik::kFieldOrderBottomFirst);
  EXPECT_STREQ(s.szOutputFile, "/tmp/out.mpg");
  EXPECT_EQ(s.nVideoBitrate, 2000);
  // The combo text "192" is stored as list index 10, not as a bit rate.
  EXPECT_EQ(s.nAudioBitrateIndex, 10);
  // qualityCombo's index is stored as nSearchRangeStep.
  EXPECT_EQ(s.nSearchRangeStep, 2);
  EXPECT_EQ(s.bSecondPass, 1);
  EXPECT_EQ(s.nVolumeMode, 5);
  EXPECT_EQ(s.nVolumeSizeMB, 100);
  EXPECT_EQ(s.bVideoEnabled, 1);  // no picture and no sound would write nothing
  // For an MPEG type the AVI codec name is "None" and the WMV profile -1, whatever the hidden
  // controls hold.
  EXPECT_STREQ(s.szVideoCodecName, "None");
  EXPECT_EQ(s.nWmvProfileIndex, -1);
  EXPECT_EQ(s.hCodecState1, &job);
  // Finish also copies the output picture size into the group.
  EXPECT_EQ(job.group->nWidth, s.nWidth);
  EXPECT_EQ(job.group->nHeight, s.nHeight);
}

TEST(ConversionWizard, SourcesChangeTheGroupOnlyOnFinish) {
  ScriptedMessageBackend messages;
  NewJob job;
  {
    TTovikVideoProperties wizard(&job.block);
    // A source that cannot be opened is refused at once with one error, and only the readable one
    // reaches the list.
    wizard.AddSources({kClip, "/nonexistent/film.avi"});
    EXPECT_EQ(wizard.sourceList->count(), 1);
    EXPECT_EQ(messages.Texts(MessageKind::Error),
              std::vector<std::string>{"Can't open '/nonexistent/film.avi', or unknown video format! (no such file)"});
    EXPECT_EQ(job.group->Members.Count(), 0u);
    // Sources added in the wizard reach the group only on Finish, so reject must leave it empty.
    wizard.reject();  // the added source is destroyed, the group untouched
  }
  EXPECT_EQ(job.group->Members.Count(), 0u);

  {
    TTovikVideoProperties wizard(&job.block);
    wizard.AddSources({kClip, "testsrc:2:160x120:25"});
    wizard.outputEdit->setText("/tmp/out.mpg");
    wizard.typeButtons[kOutputTypeVCD]->click();
    wizard.accept();
  }
  ASSERT_EQ(job.group->Members.Count(), 2u);
  // 25 frames of the 1 s clip plus 50 of the 2 s clip.
  EXPECT_EQ(job.group->nFrameCount, 75);
  // Kept to prove that the removal below takes out the first member and keeps this one.
  TOrvoVideoObject* second = job.group->Members[1];

  {
    // Removing a member and cancelling keeps it; removing and finishing destroys it.
    TTovikVideoProperties wizard(&job.block);
    wizard.sourceList->setCurrentRow(0);
    wizard.RemoveSelectedSource();
    wizard.reject();
  }
  EXPECT_EQ(job.group->Members.Count(), 2u);
  {
    TTovikVideoProperties wizard(&job.block);
    wizard.sourceList->setCurrentRow(0);
    wizard.RemoveSelectedSource();
    wizard.accept();
  }
  ASSERT_EQ(job.group->Members.Count(), 1u);
  EXPECT_EQ(job.group->Members[0], second);
  // Only the 2 s clip's 50 frames remain.
  EXPECT_EQ(job.group->nFrameCount, 50);
}

TEST(ConversionWizard, SelectingASourceShowsItsLinesAndFrames) {
  NewJob job;
  TTovikVideoProperties wizard(&job.block);
  wizard.AddSources({"testsrc:3:160x120:25"});
  wizard.sourceList->setCurrentRow(0);
  EXPECT_EQ(wizard.sourceLines[0]->text(), "Resoluation: 160 x 120");
  EXPECT_EQ(wizard.sourceLines[1]->text(), "Frame Rate:  25.00");
  EXPECT_EQ(wizard.sourceLines[2]->text(), "Total Frame: 75");
  // 75 frames at 25 frames/s are 3.00 s.
  EXPECT_EQ(wizard.sourceLines[3]->text(), "Total Time:  00:00:03.00");
  EXPECT_FALSE(wizard.invertBox->isEnabled());  // only the media-stream reader can flip
  EXPECT_EQ(wizard.preview->size(), QSize(215, 227));
  EXPECT_EQ(wizard.preview->ShownFrame(), 0);
  wizard.preview->ShowFrame(30);
  EXPECT_EQ(wizard.preview->ShownFrame(), 30);
  wizard.RemoveSelectedSource();
  EXPECT_EQ(wizard.sourceLines[0]->text(), "");
  // -1 means no frame is shown once the selected source is gone.
  EXPECT_EQ(wizard.preview->ShownFrame(), -1);
}

TEST(ConversionWizard, SourceLinesKeepTwoDigitsOfHundredths) {
  TOrvoVideoObject source;
  source.nWidth = 352;
  source.nHeight = 288;
  source.dFrameRate = 20.0;
  source.nFrameCount = 73261;  // 3663.05 s
  const QStringList lines = tovik::ui::SourceLines(source);
  // 3663.05 s is 1 h + 1 min + 3.05 s, and the hundredths keep both digits.
  EXPECT_EQ(lines[3], "Total Time:  01:01:03.05");
}

// The caption names the current page; Next stays disabled until a source is added and again on the
// last page.
TEST(ConversionWizard, PagesNameThemselvesInTheCaption) {
  NewJob job;
  TTovikVideoProperties wizard(&job.block);
  EXPECT_EQ(wizard.windowTitle(), "Video Converter Wizard - Choose Video Source");
  EXPECT_FALSE(wizard.backButton->isEnabled());
  EXPECT_FALSE(wizard.nextButton->isEnabled());  // a source first
  wizard.AddSources({"testsrc:1:160x120:25"});
  wizard.nextButton->click();
  EXPECT_EQ(wizard.windowTitle(), "Video Converter Wizard - Encoding options");
  wizard.nextButton->click();
  EXPECT_EQ(wizard.windowTitle(), "Video Converter Wizard - Outputting options");
  EXPECT_FALSE(wizard.nextButton->isEnabled());
  wizard.backButton->click();
  EXPECT_EQ(wizard.windowTitle(), "Video Converter Wizard - Encoding options");
}

}  // namespace

namespace {

TEST(SourcePreview, FramesAreStoredBottomUpInBlueGreenRedOrder) {
  // Two rows of one pixel: the first stored row is the bottom one.
  const unsigned char frame[] = {0x10, 0x20, 0x30, 0, 0xff, 0x00, 0x00, 0};
  // Each pixel is four bytes, blue, green, red and one unused byte, and rows are stored from the
  // bottom up.
  const QImage image = tovik::ui::ImageOfFrame(reinterpret_cast<const char*>(frame), 1, 2, 4);
  // The second stored pixel (ff 00 00) is blue in B-G-R order and comes out on the top row.
  EXPECT_EQ(image.pixel(0, 0), qRgb(0x00, 0x00, 0xff));  // top: pure blue
  EXPECT_EQ(image.pixel(0, 1), qRgb(0x30, 0x20, 0x10));
}

}  // namespace
