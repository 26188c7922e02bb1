// The wizard's "Make a disc image" choice and the image step the window runs
// after a disc-type conversion: a real VCD image, a failing tool that leaves
// the MPEG file, and a close during the step that ends the tool.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/output_type_codes.h"
#include "core/disc_fill.h"
#include "core/presets.h"
#include "media/video_group.h"
#include "platform/messages/scripted_backend.h"
#include "test_support.h"
#include "ui/clip_editor.h"
#include "ui/conversion_wizard.h"
#include "ui/main_window.h"
#include "ui/qt_synchronizer.h"
#include "ui_test_support.h"

namespace {

// Reads the whole file into one string; a file that cannot be opened gives an empty string,
// because the stream starts failed and its iterator equals the end iterator at once.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder of fake tools put in front of PATH while the object lives.
class FakeTools {
 public:
  // PATH is saved before the folder is put in front of it, so a fake script of the same name is
  // found before any real tool; setenv with 1 replaces the current value.
  FakeTools() : saved_(std::getenv("PATH")) { setenv("PATH", (folder_.path().string() + ":" + saved_).c_str(), 1); }
  // Puts the saved PATH back, so later tests in the same run find the real tools again.
  ~FakeTools() { setenv("PATH", saved_.c_str(), 1); }
  // Writes the body as a shell script and makes it executable (0755); without the mode bit a PATH
  // lookup would skip the file.
  void Add(const std::string& name, const std::string& body) {
    const auto file = folder_ / name;
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    chmod(file.c_str(), 0755);
  }

 private:
  // The scripts live in a temporary folder owned by the object, so they go away when it does.
  testsupport::TempDir folder_;
  std::string saved_;
};

// Each type button is clicked with the image box already checked. The box is enabled only for VCD,
// SVCD and DVD, and the label field only for DVD. Finish stores the flag and the label in the
// block. Opening the wizard again on MPEG-2 clears the flag, even though the box shows checked.
TEST(WizardDiscImage, OfferedForDiscTypesAndStoredOnFinish) {
  auto group = std::make_unique<TOrvoVideoGroupObject>();
  _VID_CONTROL_BLOCK block = EmptyControlBlock();
  block.pSourceGroup = group.get();
  FillPresetForType(kOutputTypeVCD, &block.settings);
  {
    TTovikVideoProperties wizard(&block);
    wizard.outputEdit->setText("/home/ana/holiday.mpg");
    const struct {
      int type;
      bool box, label;
    } cases[] = {{kOutputTypeVCD, true, false},   {kOutputTypeSVCD, true, false}, {kOutputTypeDVD, true, true},
                 {kOutputTypeMPEG2, false, false}, {kOutputTypeAVI, false, false}, {kOutputTypeWMV, false, false}};
    // The box is checked before the loop, so the enabled states seen below depend on the type
    // alone, not on the box.
    wizard.discImageBox->setChecked(true);
    for (const auto& c : cases) {
      wizard.typeButtons[c.type]->click();
      EXPECT_EQ(wizard.discImageBox->isEnabled(), c.box) << c.type;
      EXPECT_EQ(wizard.discLabelEdit->isEnabled(), c.label) << c.type;
    }
    // The test ends on DVD, so the box and the label field are both live when Finish is pressed.
    wizard.typeButtons[kOutputTypeDVD]->click();
    // The hint names both tools, so it is only checked where both can be found. Its names come
    // from the output name: holiday.mpg gives the folder holiday/VIDEO_TS and the image
    // holiday.iso.
    if (testsupport::HaveTool("dvdauthor") && testsupport::HaveTool("genisoimage")) {
      EXPECT_EQ(wizard.discImageHint->text(),
                "Makes the folder holiday/VIDEO_TS with dvdauthor and holiday.iso with genisoimage.");
    }
    wizard.discLabelEdit->setText("Holiday 2026");
    wizard.accept();
    ASSERT_EQ(wizard.result(), QDialog::Accepted);
  }
  EXPECT_EQ(block.settings.bDiscImage, 1);
  EXPECT_STREQ(block.settings.szDiscLabel, "Holiday 2026");
  {
    // An MPEG-2 file has no image, whatever the box said before.
    TTovikVideoProperties wizard(&block);
    // The box opens checked because the block already holds bDiscImage 1 from the first wizard.
    EXPECT_TRUE(wizard.discImageBox->isChecked());
    wizard.typeButtons[kOutputTypeMPEG2]->click();
    wizard.accept();
  }
  EXPECT_EQ(block.settings.bDiscImage, 0);
}

// Every case opens a new wizard on the same block. A refused Finish leaves the block as it was,
// still VCD, so each case starts from the same job.
TEST(WizardDiscImage, FitToDiscSetsTheVideoRateOrRefuses) {
  ScriptedMessageBackend messages;
  auto group = std::make_unique<TOrvoVideoGroupObject>();
  _VID_CONTROL_BLOCK block = EmptyControlBlock();
  block.pSourceGroup = group.get();
  FillPresetForType(kOutputTypeVCD, &block.settings);
  tovik::_DISC_SIZE cd700;
  ASSERT_TRUE(tovik::ParseDiscSize("cd700", cd700));
  // Judging by the texts, the first source runs 7200 seconds (shown as 2:00:00) and the others
  // 1200. "700MB" is not one of the names the fit list takes. Only cd700 with the shorter source
  // is accepted.
  const struct {
    const char* source;
    const char* fit;
    const char* error;  // empty: accepted
  } cases[] = {
      {"testsrc:7200:160x120:25", "cd700", "2:00:00 of video does not fit on cd700 even at 1500 kbit/s; at most "},
      {"testsrc:1200:160x120:25", "700MB", "Fit to disc: choose dvd5, dvd9, cd700, cd800 or a size in MB."},
      {"testsrc:1200:160x120:25", "cd700", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fit);
    messages.Clear();
    TTovikVideoProperties wizard(&block);
    wizard.AddSources({c.source});
    wizard.outputEdit->setText("/tmp/films.mpg");
    wizard.typeButtons[kOutputTypeDVD]->click();
    EXPECT_TRUE(wizard.fitCombo->isEnabled());
    wizard.fitCombo->setCurrentText(c.fit);
    wizard.accept();
    // The error is matched as a prefix (rfind at 0 equals 0 only when the message starts with the
    // text), so the size and rate that follow in the message may vary.
    if (*c.error) {
      EXPECT_NE(wizard.result(), QDialog::Accepted);
      const auto errors = messages.Texts(MessageKind::Error);
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
      EXPECT_EQ(block.settings.nOutputType, kOutputTypeVCD);  // the job as it was
      wizard.reject();
      continue;
    }
    ASSERT_EQ(wizard.result(), QDialog::Accepted);
    // The expected rate is planned with the same call and arguments the wizard is expected to use.
    // The test checks that the stored rate matches it exactly, rather than a number written out
    // here.
    const int expected = tovik::PlanDiscFill(kOutputTypeDVD, 224, 1200, cd700).nVideoBitrate;
    // Above 1500 shows that the 1200-second source gets more than the rate at which the
    // 7200-second one was refused.
    EXPECT_GT(expected, 1500);
    EXPECT_EQ(block.settings.nVideoBitrate, expected);
    // The peak rate may be higher than the planned average, but never lower.
    EXPECT_GE(block.settings.nMaxVideoBitrate, expected);
  }
}

// The synchronizer is declared before the window that is built from it, so it exists first and is
// destroyed after the window.
class WindowDiscImage : public testing::Test {
 protected:
  ScriptedMessageBackend messages;
  TQtSynchronizer synchronizer;
  TTovikVideoForm window{synchronizer};
  testsupport::TempDir folder;

  // New with one disc-image row, answering "convert now?" with Cancel.
  void AddRow(const char* source, int type, const std::filesystem::path& output) {
    // Captures by copy, because runWizard is kept by the window and runs after AddRow's arguments
    // are gone.
    window.runWizard = [=](TTovikVideoProperties& wizard) {
      wizard.AddSources({source});
      wizard.typeButtons[type]->click();
      wizard.outputEdit->setText(QString::fromStdString(output.string()));
      wizard.discImageBox->setChecked(true);
      wizard.accept();
      return wizard.result();
    };
    // The queued false answers the "convert now?" question that NewConversion asks after Finish.
    // Clear then drops that question, so each test sees only its own messages.
    messages.QueueAnswer(false);
    window.NewConversion();
    ASSERT_EQ(window.jobs.Count(), 1u);
    messages.Clear();
  }
  bool WaitForEnd() {
    return uitest::WaitFor([&] { return !window.bConverting; }, std::chrono::minutes(3));
  }
};

// A real vcdimager run on a 2-second source at 25 fps. The MPEG must hold 50 frames, the .bin must
// sit next to it, and the .cue must name the .bin. The status text names the .cue.
TEST_F(WindowDiscImage, AVideoCdImageFollowsTheConversion) {
  // The test is skipped where vcdimager cannot be found.
  TOVIK_REQUIRE_TOOLS("vcdimager");
  const auto output = folder / "holiday.mpg";
  AddRow("testsrc:2:352x288:25", kOutputTypeVCD, output);
  window.quickConvertAction->trigger();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(messages.Texts(MessageKind::Error).empty());
  EXPECT_EQ(window.statusText->text(), "Video Converting has successfully completed. Disc image: holiday.cue");
  // After the image step the gauge is back at its usual maximum of 100.
  EXPECT_EQ(window.gauge->maximum(), 100);
  ASSERT_TRUE(std::filesystem::exists(folder / "holiday.bin"));
  EXPECT_NE(ReadText(folder / "holiday.cue").find("holiday.bin"), std::string::npos);
  EXPECT_EQ(testsupport::CountVideoFrames(output), 50);
}

// Clip and Convert of the same job makes the same image as Quick Convert.
TEST_F(WindowDiscImage, TheClipEditorMakesTheImageToo) {
  TOVIK_REQUIRE_TOOLS("vcdimager");
  const auto output = folder / "holiday.mpg";
  AddRow("testsrc:2:352x288:25", kOutputTypeVCD, output);
  // The editor works on the window's first row and shares the window's synchronizer, so its
  // conversion reports back to the same GUI thread.
  TOrvoVideoClipForm editor(window.jobs[0], synchronizer);
  editor.ConvertBtn->click();
  ASSERT_TRUE(uitest::WaitFor([&] { return !editor.bConverting; }, std::chrono::minutes(3)));
  EXPECT_TRUE(messages.Texts(MessageKind::Error).empty());
  EXPECT_EQ(editor.CapacityText->text(), "Video Converting has successfully completed. Disc image: holiday.cue");
  ASSERT_TRUE(std::filesystem::exists(folder / "holiday.bin"));
  EXPECT_EQ(testsupport::CountVideoFrames(output), 50);
}

// The fake vcdimager prints a line and exits with 1. There must be exactly two errors: one names
// the tool, its exit code and where to look, and one says the MPEG is kept. The 1-second source
// still yields 25 frames, and the tool's output ends up in holiday.log next to it.
TEST_F(WindowDiscImage, AFailingToolIsNamedAndTheMpegStays) {
  FakeTools tools;
  tools.Add("vcdimager", "echo 'cannot read the stream'; exit 1");
  const auto output = folder / "holiday.mpg";
  AddRow("testsrc:1:352x288:25", kOutputTypeVCD, output);
  window.quickConvertAction->trigger();
  ASSERT_TRUE(WaitForEnd());
  const std::vector<std::string> errors = messages.Texts(MessageKind::Error);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].rfind("Cannot make the disc image: vcdimager failed (exit code 1); see ", 0), 0u) << errors[0];
  EXPECT_EQ(errors[1], "The MPEG file " + output.string() + " is kept.");
  EXPECT_EQ(window.statusText->text(),
            "Video Converting has successfully completed. The disc image could not be made.");
  EXPECT_EQ(testsupport::CountVideoFrames(output), 25);
  EXPECT_NE(ReadText(folder / "holiday.log").find("cannot read the stream"), std::string::npos);
}

TEST_F(WindowDiscImage, ClosingDuringTheImageStepAsksThenEndsTheTool) {
  FakeTools tools;
  // Starts the .bin (the sixth argument), then takes its time.
  tools.Add("vcdimager", ": > \"$6\"; exec sleep 60");
  const auto output = folder / "holiday.mpg";
  AddRow("testsrc:1:352x288:25", kOutputTypeVCD, output);
  window.show();
  window.quickConvertAction->trigger();
  // The .bin appears only once the tool has started, so its existence shows that the conversion is
  // over and the image step is running.
  ASSERT_TRUE(uitest::WaitFor([&] { return std::filesystem::exists(folder / "holiday.bin"); }));
  EXPECT_TRUE(window.bConverting);
  EXPECT_EQ(window.statusText->text(), "Making the disc image...");
  // The first close is answered with Cancel and is refused. The second is answered with OK, which
  // ends the tool before close returns, so bConverting is already false.
  messages.QueueAnswer(false);
  EXPECT_FALSE(window.close());
  messages.QueueAnswer(true);
  EXPECT_TRUE(window.close());
  EXPECT_FALSE(window.bConverting);
  EXPECT_EQ(messages.Texts(MessageKind::QuestionOkCancel).size(), 2u);
  EXPECT_TRUE(messages.Texts(MessageKind::Error).empty());
  EXPECT_EQ(window.statusText->text(), "The disc image was not made.");
  EXPECT_EQ(window.conversionList->topLevelItem(0)->text(tovik::ui::kStatusColumn), "Stopped: no disc image");
  EXPECT_FALSE(std::filesystem::exists(folder / "holiday.bin"));  // no half image to burn
  EXPECT_EQ(testsupport::CountVideoFrames(output), 25);
}

}  // namespace
