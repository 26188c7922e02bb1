/*
 * Drives the main window through its actions, with a scripted message backend and a runWizard
 * callback in place of the real dialog. New runs runWizard, adds a row on Finish and asks "convert
 * now?", which AddRow answers with Cancel. Quick Convert and Convert All run rows and update the
 * status text, the gauge and each row's status column; the tests wait for bConverting to drop.
 * Some tests swap a row's pEncoder for a recording or interface-thread encoder, to check order,
 * stops, failures, overwrite questions and closing without real encoding. Others check real output
 * files by frame count.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/output_type_codes.h"
#include "core/encoder.h"
#include "core/presets.h"
#include "media/video_group.h"
#include "platform/messages/scripted_backend.h"
#include "test_support.h"
#include "ui/conversion_wizard.h"
#include "ui/main_window.h"
#include "ui/qt_synchronizer.h"
#include "ui_test_support.h"

namespace {

using testsupport::TempDir;

// The wizard as a person fills it: sources, the type, then the name, then Finish.
std::function<int(TTovikVideoProperties&)> FillWizard(QStringList sources, int type, std::string output) {
  // Captures by copy, because the window keeps the callback. The name is set after the type
  // button, so the name Finish stores is the one given here.
  return [=](TTovikVideoProperties& wizard) {
    wizard.AddSources(sources);
    wizard.typeButtons[type]->click();
    wizard.outputEdit->setText(QString::fromStdString(output));
    wizard.accept();
    return wizard.result();
  };
}

class MainWindow : public testing::Test {
 protected:
  ScriptedMessageBackend messages;
  TQtSynchronizer synchronizer;
  // Built after the synchronizer it takes, and destroyed before it.
  TTovikVideoForm window{synchronizer};
  TempDir folder;

  // New with one row, answering "convert now?" with Cancel.
  void AddRow(const QString& source, int type, const std::string& output) {
    window.runWizard = FillWizard({source}, type, output);
    messages.QueueAnswer(false);
    window.NewConversion();
  }
  bool WaitForEnd() {
    return uitest::WaitFor([&] { return !window.bConverting; }, std::chrono::minutes(3));
  }
};

TEST_F(MainWindow, StartsEmptyWithItsCaptionAndColumns) {
  EXPECT_EQ(window.windowTitle(), "Tovik MPEG/AVI to VCD/DVD/SVCD/MPEG/AVI Converter");
  EXPECT_EQ(window.conversionList->headerItem()->text(4), "Frame Rate");
  EXPECT_EQ(window.sourceList->headerItem()->text(0), "Source File");
  EXPECT_FALSE(window.deleteAction->isEnabled());
  EXPECT_FALSE(window.quickConvertAction->isEnabled());
  EXPECT_TRUE(window.quickConvertAction->isVisible());
  EXPECT_FALSE(window.stopAction->isVisible());
  EXPECT_EQ(window.gauge->maximum(), 100);
}

TEST_F(MainWindow, NewThenCancelAddsNothing) {
  bool wizardOpened = false;
  window.runWizard = [&](TTovikVideoProperties& wizard) {
    wizardOpened = true;
    wizard.AddSources({"testsrc:1:160x120:25"});
    wizard.reject();
    return wizard.result();
  };
  window.NewConversion();
  EXPECT_TRUE(wizardOpened);
  EXPECT_EQ(window.jobs.Count(), 0u);
  EXPECT_EQ(window.conversionList->topLevelItemCount(), 0);
  EXPECT_TRUE(messages.Shown().empty());  // no "convert now?" either
}

TEST_F(MainWindow, NewAddsARowWithItsTextsAndSources) {
  AddRow("testsrc:2:160x120:25", kOutputTypeDVD, "/tmp/holiday.mpg");
  ASSERT_EQ(window.jobs.Count(), 1u);
  EXPECT_EQ(messages.Shown().back().text, "Do you want to convert it now?");
  QTreeWidgetItem* row = window.conversionList->topLevelItem(0);
  EXPECT_EQ(row->text(0), "/tmp/holiday.mpg");
  EXPECT_EQ(row->text(1), "DVD");
  EXPECT_EQ(row->text(2), "720 x 576");
  // A 2-second source at 25 fps gives 50 frames. The size column shows the DVD preset's 720 x 576,
  // while the source list shows the source's own 160 x 120.
  EXPECT_EQ(row->text(3), "50");
  EXPECT_EQ(row->text(4), "25.00");
  EXPECT_EQ(window.SelectedRow(), 0);
  EXPECT_EQ(window.nShownJob, 0);
  ASSERT_EQ(window.sourceList->topLevelItemCount(), 1);
  EXPECT_EQ(window.sourceList->topLevelItem(0)->text(1), "160 x 120");
  EXPECT_EQ(window.sourceList->topLevelItem(0)->text(2), "50");
  EXPECT_TRUE(window.typeActions[kOutputTypeDVD]->isChecked());

  // -1 selects no row: nothing is shown, the source list empties, and Properties is disabled.
  window.SelectRow(-1);
  EXPECT_EQ(window.nShownJob, -1);
  EXPECT_EQ(window.sourceList->topLevelItemCount(), 0);
  EXPECT_FALSE(window.propertiesAction->isEnabled());
}

TEST_F(MainWindow, TypeChangeKeepsTheNameAndTakesThePreset) {
  AddRow("testsrc:1:160x120:25", kOutputTypeVCD, "/tmp/clip.mpg");
  _VID_ENC_SETTINGS& s = window.jobs[0].settings;
  s.nVideoBitrate = 999;
  window.typeActions[kOutputTypeVCD]->trigger();  // same type: nothing changes
  EXPECT_EQ(s.nVideoBitrate, 999);
  window.typeActions[kOutputTypeAVI]->trigger();
  _VID_ENC_SETTINGS avi{};
  FillPresetForType(kOutputTypeAVI, &avi);
  EXPECT_EQ(s.nOutputType, kOutputTypeAVI);
  // Unlike a type change in the wizard, the action keeps the output name exactly as it was,
  // extension included.
  EXPECT_STREQ(s.szOutputFile, "/tmp/clip.mpg");
  EXPECT_EQ(s.nWidth, avi.nWidth);
  EXPECT_EQ(s.nVideoBitrate, avi.nVideoBitrate);
  EXPECT_EQ(window.conversionList->topLevelItem(0)->text(1), "AVI");
  EXPECT_TRUE(window.typeActions[kOutputTypeAVI]->isChecked());
  window.typeActions[kOutputTypeASF]->trigger();
  EXPECT_EQ(s.nOutputType, kOutputTypeASF);
}

TEST_F(MainWindow, QuickConvertWithoutSourcesOnlySaysSo) {
  AddRow("testsrc:1:160x120:25", kOutputTypeVCD, (folder / "a.mpg").string());
  window.sourceList->topLevelItem(0)->setSelected(true);
  // Removing the only source leaves the row with 0 frames, which makes Quick Convert refuse.
  window.deleteSourceAction->trigger();
  EXPECT_EQ(window.conversionList->topLevelItem(0)->text(3), "0");
  messages.Clear();
  window.quickConvertAction->trigger();
  EXPECT_FALSE(window.bConverting);
  ASSERT_EQ(messages.Shown().size(), 1u);
  // The refusal is one message, no conversion starts, and no file is written.
  EXPECT_EQ(messages.Shown()[0].text, "No video source was added,Please choose video source first.");
  EXPECT_FALSE(std::filesystem::exists(folder / "a.mpg"));
}

TEST_F(MainWindow, ConvertsARowAndReportsTheEnd) {
  const std::filesystem::path output = folder / "clip.mpg";
  AddRow("testsrc:3:352x288:25", kOutputTypeVCD, output.string());
  QStringList texts;
  QTimer watch;
  // A 1 ms timer samples the status text while the conversion runs and records each change. This
  // is how the test sees at least two different progress texts.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (texts.isEmpty() || texts.back() != window.statusText->text()) texts << window.statusText->text();
  });
  watch.start(1);
  window.quickConvertAction->trigger();
  // These are checked straight after the trigger, so the conversion must have started and the
  // actions switched before trigger returned.
  EXPECT_TRUE(window.bConverting);
  EXPECT_TRUE(window.stopAction->isVisible());
  EXPECT_FALSE(window.quickConvertAction->isVisible());
  EXPECT_FALSE(window.deleteAction->isEnabled());  // the running row cannot be changed
  EXPECT_FALSE(window.propertiesAction->isEnabled());
  ASSERT_TRUE(WaitForEnd());
  watch.stop();
  EXPECT_EQ(window.statusText->text(), "Video Converting has successfully completed.");
  EXPECT_EQ(window.gauge->value(), 0);
  EXPECT_EQ(window.gauge->maximum(), 100);
  EXPECT_EQ(window.jobs[0].pThread, nullptr);
  EXPECT_TRUE(window.quickConvertAction->isVisible());
  EXPECT_TRUE(window.quickConvertAction->isEnabled());
  const int progressTexts = static_cast<int>(std::count_if(texts.begin(), texts.end(), [](const QString& t) {
    // 3 seconds at 25 fps gives 75 total frames, the number each progress text ends with.
    return t.startsWith("Converted frames: ") && t.endsWith(" total frames: 75");
  }));
  EXPECT_GE(progressTexts, 2);  // the text moved while converting
  EXPECT_EQ(testsupport::CountVideoFrames(output), 75);
  EXPECT_TRUE(messages.Texts(MessageKind::Error).empty());
}

// Rows of the first decoded picture that hold more than the black of the bars.
int PictureRows(const std::filesystem::path& file) {
  // Decodes the first frame as one byte per pixel of gray and splits it into rows of 720, the DVD
  // width. The height is the byte count divided by 720. A row counts as picture when any pixel is
  // brighter than 40.
  const testsupport::CommandResult decoded =
      testsupport::Run("ffmpeg -nostdin -v error -i " + testsupport::ShellQuote(file.string()) +
                       " -frames:v 1 -f rawvideo -pix_fmt gray -");
  const int width = 720;
  const int height = static_cast<int>(decoded.output.size() / width);
  int rows = 0;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const unsigned char*>(decoded.output.data()) + y * width;
    if (*std::max_element(row, row + width) > 40) ++rows;
  }
  return rows;
}

// The same job gives the same picture whichever way it starts: a wide film
// becomes a 16:9 DVD with bars above and below, as on the command line.
TEST_F(MainWindow, QuickConvertKeepsThePicturesShapeAsTheCommandLineDoes) {
  TOVIK_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  const std::filesystem::path source = folder / "wide.mp4";
  // Makes a 1-second 480x204 source, much wider than 16:9, so the DVD output needs bars.
  ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=480x204:rate=25 -t 1 "
                             "-c:v mpeg4 -q:v 3 " + testsupport::ShellQuote(source.string())).exitCode,
            0);
  const std::filesystem::path windowOutput = folder / "window.mpg", lineOutput = folder / "line.mpg";
  AddRow(QString::fromStdString(source.string()), kOutputTypeDVD, windowOutput.string());
  window.quickConvertAction->trigger();
  ASSERT_TRUE(WaitForEnd());
  // The command-line converter from the same build converts the same source, and the two files are
  // compared.
  const std::string program = (testsupport::BuildDir() / "src/cli/tovik-convert").string();
  ASSERT_EQ(testsupport::Run(program + " -q -y -t dvd " + testsupport::ShellQuote(source.string()) + " -o " +
                             testsupport::ShellQuote(lineOutput.string())).exitCode,
            0);
  // ffprobe prints the stream's display aspect ratio. It is matched as a prefix, because the
  // output ends with a line break.
  const auto shape = [](const std::filesystem::path& file) {
    return testsupport::Run("ffprobe -v error -select_streams v -show_entries stream=display_aspect_ratio -of csv=p=0 " +
                            testsupport::ShellQuote(file.string())).output;
  };
  EXPECT_EQ(shape(windowOutput).rfind("16:9", 0), 0u) << shape(windowOutput);
  EXPECT_EQ(shape(lineOutput).rfind("16:9", 0), 0u) << shape(lineOutput);
  const int rows = PictureRows(windowOutput);
  // Worked out: 576 × (16/9) / (480/204) = 576 × 1.778 / 2.353 ≈ 435, so rows of picture near 436
  // within 4.
  EXPECT_NEAR(rows, 436, 4);  // 576 x (16:9) / (480:204)
  EXPECT_EQ(rows, PictureRows(lineOutput));
}

// A 60-second source at 25 fps would be 1500 frames. Stopping partway must leave a file with some
// frames but fewer than 1500, a status text that names the file, and the row marked partial.
TEST_F(MainWindow, StopEndsTheConversionWithAPlayableFileAndNoSuccessText) {
  const std::filesystem::path output = folder / "long.mpg";
  AddRow("testsrc:60:352x288:25", kOutputTypeVCD, output.string());
  window.quickConvertAction->trigger();
  // Waiting for the first status text makes the Stop land during the conversion, not before it
  // starts.
  ASSERT_TRUE(uitest::WaitFor([&] { return !window.statusText->text().isEmpty(); }));
  window.stopAction->trigger();
  ASSERT_TRUE(WaitForEnd());
  // Not a success, and the user learns that the file is partial.
  EXPECT_TRUE(window.statusText->text().startsWith("Conversion stopped after ")) << window.statusText->text().toStdString();
  EXPECT_TRUE(window.statusText->text().contains("long.mpg"));
  EXPECT_EQ(window.conversionList->topLevelItem(0)->text(tovik::ui::kStatusColumn), "Stopped: partial");
  const int frames = testsupport::CountVideoFrames(output);
  EXPECT_GT(frames, 0);
  EXPECT_LT(frames, 1500);
}

// A source file cut short is converted as far as it goes; the window says
// where it ended, not that it succeeded.
TEST_F(MainWindow, ACutSourceIsConvertedAndTheWindowSaysWhereItEnded) {
  TOVIK_REQUIRE_TOOLS("ffmpeg");
  const std::filesystem::path whole = folder / "whole.avi", cut = folder / "cut.avi";
  // A 2-second MJPEG AVI at 25 fps holds 50 frames. Its first half of bytes is written out as the
  // cut source and converted both to AVI and to VCD.
  testsupport::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 2 -c:v mjpeg '" +
                   whole.string() + "'");
  const auto bytes = testsupport::ReadFileBytes(whole);
  std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size() / 2);
  const struct {
    int type;
    std::string output;
  } rows[] = {{kOutputTypeAVI, "cut_out.avi"}, {kOutputTypeVCD, "cut_out.mpg"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.output);
    messages.Clear();
    window.runWizard = [&](TTovikVideoProperties& wizard) {
      wizard.AddSources({QString::fromStdString(cut.string())});
      wizard.typeButtons[row.type]->click();
      if (row.type == kOutputTypeAVI) wizard.codecCombo->setCurrentIndex(0);  // any compressor
      wizard.outputEdit->setText(QString::fromStdString((folder / row.output).string()));
      wizard.accept();
      return wizard.result();
    };
    messages.QueueAnswer(false);
    window.NewConversion();
    window.quickConvertAction->trigger();
    ASSERT_TRUE(WaitForEnd());
    const int frames = testsupport::CountVideoFrames(folder / row.output);
    EXPECT_GT(frames, 10);
    EXPECT_LT(frames, 40);
    // The text must give the exact number of frames that reached the output, out of the source's
    // 50.
    const std::string said = "The source ended at frame " + std::to_string(frames) + " of 50.";
    EXPECT_EQ(window.statusText->text().toStdString(), said);
    EXPECT_EQ(messages.Texts(MessageKind::Warning), std::vector<std::string>{said});
    EXPECT_EQ(messages.Texts(MessageKind::Error), std::vector<std::string>{});
  }
}

TEST_F(MainWindow, ConvertAllRunsTheRowsOneAfterAnother) {
  AddRow("testsrc:1:352x288:25", kOutputTypeVCD, (folder / "one.mpg").string());
  AddRow("testsrc:1:352x288:25", kOutputTypeMPEG2, (folder / "two.mpg").string());
  window.convertAllAction->trigger();
  // The wait also requires two.mpg, so a moment when bConverting is false before the second row
  // has run is not taken as the end of the batch.
  ASSERT_TRUE(uitest::WaitFor(
      [&] { return !window.bConverting && std::filesystem::exists(folder / "two.mpg"); }, std::chrono::minutes(3)));
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(testsupport::CountVideoFrames(folder / "one.mpg"), 25);
  EXPECT_EQ(testsupport::CountVideoFrames(folder / "two.mpg"), 25);
  EXPECT_EQ(window.statusText->text(), "2 done, 0 failed");
  for (int row = 0; row < 2; ++row)
    EXPECT_EQ(window.conversionList->topLevelItem(row)->text(tovik::ui::kStatusColumn), "Done");
}

TEST_F(MainWindow, ConvertAllGoesOnPastAFailedRowUnattendedAndSumsUp) {
  AddRow("testsrc:1:352x288:25", kOutputTypeVCD, (folder / "one.mpg").string());
  AddRow("testsrc:1:352x288:25", kOutputTypeVCD, (folder / "two.mpg").string());
  AddRow("testsrc:1:352x288:25", kOutputTypeVCD, (folder / "three.mpg").string());
  // The middle row cannot be written: its folder does not exist.
  SetOutputFile(window.jobs[1].settings, (folder / "no such folder" / "two.mpg").string());
  messages.Clear();
  window.convertAllAction->trigger();
  // Right after the trigger, the rows after the first are marked Waiting.
  for (int row = 1; row < 3; ++row)
    EXPECT_EQ(window.conversionList->topLevelItem(row)->text(tovik::ui::kStatusColumn), "Waiting");
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(testsupport::CountVideoFrames(folder / "one.mpg"), 25);
  EXPECT_EQ(testsupport::CountVideoFrames(folder / "three.mpg"), 25);
  const auto status = [&](int row) { return window.conversionList->topLevelItem(row)->text(tovik::ui::kStatusColumn); };
  EXPECT_EQ(status(0), "Done");
  EXPECT_TRUE(status(1).startsWith("Failed: ")) << status(1).toStdString();
  EXPECT_GT(status(1).size(), QString("Failed: ").size());  // says why
  EXPECT_EQ(status(2), "Done");
  EXPECT_EQ(window.statusText->text(), "2 done, 1 failed");
  // Nobody has to press OK for the batch to go on.
  EXPECT_TRUE(messages.Texts(MessageKind::Error).empty());
}

// A source the deinterlacer cannot take (too small) is refused with the reason
// before a file is written: a box for one row, the row's status in a batch.
TEST_F(MainWindow, ASourceTheDeinterlacerCannotTakeIsRefusedWithItsReason) {
  // A 2x2 YUV4MPEG2 file marked interlaced, holding five frames of 6 bytes: 4 luma bytes plus 1
  // byte for each chroma plane at 4:2:0.
  const std::filesystem::path source = folder / "tiny.y4m", output = folder / "tiny.mpg";
  {
    std::ofstream tiny(source, std::ios::binary);
    tiny << "YUV4MPEG2 W2 H2 F25:1 Ib A1:1 C420jpeg\n";
    for (int frame = 0; frame < 5; ++frame) tiny << "FRAME\n" << std::string(6, '\x80');
  }
  AddRow(QString::fromStdString(source.string()), kOutputTypeVCD, output.string());
  const std::string reason = "The interlaced source cannot be made progressive: the bwdif filter could not be set up "
                             "for 2x2 pictures";
  const auto status = [&] { return window.conversionList->topLevelItem(0)->text(tovik::ui::kStatusColumn); };
  messages.Clear();
  // For a single row the refusal comes before any conversion starts. bConverting is already false,
  // one error box gives the reason with a full stop, and the status gives it without one.
  window.quickConvertAction->trigger();
  EXPECT_FALSE(window.bConverting);
  ASSERT_EQ(messages.Texts(MessageKind::Error).size(), 1u);
  EXPECT_EQ(messages.Texts(MessageKind::Error)[0], reason + ".");
  EXPECT_EQ(status(), "Failed: " + QString::fromStdString(reason));

  messages.Clear();
  // In a batch the same refusal gives no box, only the row's status and the summary.
  window.convertAllAction->trigger();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(messages.Texts(MessageKind::Error).empty());
  EXPECT_EQ(status(), "Failed: " + QString::fromStdString(reason));
  EXPECT_EQ(window.statusText->text(), "0 done, 1 failed");
  // Refusing before the start leaves no output file.
  EXPECT_FALSE(std::filesystem::exists(output));
}

// An encoder on a thread of its own that notes when its row starts and ends,
// and fails or runs until stopped when told to.
class RecordingEncoder : public TOrvoVidEncObject {
 public:
  // Success and Failure end after 10 frames with true and false. UntilStopped runs 30000 frames of
  // 2 ms, about a minute, unless stopped. SourceEndsEarly reports that the source ended at frame
  // 5.
  enum class Ending { Success, Failure, UntilStopped, SourceEndsEarly };
  RecordingEncoder(int row, Ending ending, std::vector<std::string>& log, std::mutex& lock)
      : row_(row), ending_(ending), log_(log), lock_(lock) {}
  // Logs "start", reports progress every 2 ms until all frames are done or bStopRequest is set,
  // then logs "end". It sets the total and the frame the source ended at (-1 when it did not end
  // early), and returns false only for Failure.
  bool Encode() override {
    Note("start ");
    const int frames = ending_ == Ending::UntilStopped ? 30000 : 10;
    for (int frame = 0; frame < frames && !bStopRequest; ++frame) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ReportProgress(frame, frames);
    }
    Note("end ");
    nFramesToConvert = frames;
    nSourceEndedAt = ending_ == Ending::SourceEndsEarly ? 5 : -1;
    return ending_ != Ending::Failure;
  }

 private:
  // The log is written on the encoder's thread and read on the test's thread, so every access
  // takes the shared mutex.
  void Note(const char* what) {
    std::lock_guard<std::mutex> hold(lock_);
    log_.push_back(what + std::to_string(row_));
  }
  int row_;
  Ending ending_;
  std::vector<std::string>& log_;
  std::mutex& lock_;
};

// Convert All takes the rows in their order, one after the other; a failure
// does not end the batch, a Stop does, and every row's status says what
// became of it.
TEST_F(MainWindow, ConvertAllTakesTheRowsInOrderAndGoesOnPastAFailureButNotAStop) {
  using Ending = RecordingEncoder::Ending;
  // Each case gives the second row's ending and the expected log, summary and row statuses. With a
  // Stop, the third row never starts and is marked "Stopped: not started".
  const struct {
    const char* name;
    Ending second;  // how the second of three rows ends
    std::vector<std::string> log;
    const char* status;
    std::vector<std::string> rows;
  } cases[] = {
      {"all succeed", Ending::Success, {"start 0", "end 0", "start 1", "end 1", "start 2", "end 2"},
       "3 done, 0 failed", {"Done", "Done", "Done"}},
      {"the second fails", Ending::Failure, {"start 0", "end 0", "start 1", "end 1", "start 2", "end 2"},
       "2 done, 1 failed", {"Done", "Failed", "Done"}},
      {"stopped in the second", Ending::UntilStopped, {"start 0", "end 0", "start 1", "end 1"},
       "1 done, 0 failed, 2 stopped", {"Done", "Stopped: partial", "Stopped: not started"}},
  };
  // The three rows are added once, and each case only swaps in new encoders.
  for (int row = 0; row < 3; ++row)
    AddRow("testsrc:1:160x120:25", kOutputTypeVCD, (folder / ("row" + std::to_string(row) + ".mpg")).string());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    std::mutex lock;
    RecordingEncoder first(0, Ending::Success, log, lock), second(1, c.second, log, lock),
        third(2, Ending::Success, log, lock);
    window.jobs[0].pEncoder = &first;
    window.jobs[1].pEncoder = &second;
    window.jobs[2].pEncoder = &third;
    const auto logged = [&] {
      std::lock_guard<std::mutex> hold(lock);
      return log;
    };
    window.convertAllAction->trigger();
    if (c.second == Ending::UntilStopped) {
      // Three log entries ("start 0", "end 0", "start 1") mean the second row is running, so the
      // Stop lands inside it.
      ASSERT_TRUE(uitest::WaitFor([&] { return logged().size() == 3; }));
      window.stopAction->trigger();
    }
    ASSERT_TRUE(WaitForEnd());
    QTest::qWait(100);  // a row started after the end would show by now
    EXPECT_FALSE(window.bConverting);
    EXPECT_EQ(logged(), c.log);
    EXPECT_EQ(window.statusText->text().toStdString(), c.status);
    for (int row = 0; row < 3; ++row)
      EXPECT_EQ(window.conversionList->topLevelItem(row)->text(tovik::ui::kStatusColumn).toStdString(),
                c.rows[size_t(row)]);
    // The encoders are locals of this pass, so the rows must not keep pointers to them.
    for (int row = 0; row < 3; ++row) window.jobs[uint32_t(row)].pEncoder = nullptr;
  }
}

// Convert All asks once about the files it would replace: "Yes to All" and
// "No to All" answer for the rest of the batch, Yes and No for one row.
TEST_F(MainWindow, ConvertAllAsksOnceAboutExistingFiles) {
  using Ending = RecordingEncoder::Ending;
  // The rows' files are made before each batch. The queued answers answer the overwrite questions
  // in order, and questions counts how many must be asked.
  const struct {
    const char* name;
    std::vector<int> existing;  // rows whose file is there before
    std::vector<BatchAnswer> answers;
    size_t questions;
    std::vector<std::string> log;
    const char* status;
    std::vector<std::string> rows;
    bool folders = false;  // the existing names are folders, not files
  } cases[] = {
      {"Yes to All", {0, 1, 2}, {BatchAnswer::YesToAll}, 1,
       {"start 0", "end 0", "start 1", "end 1", "start 2", "end 2"}, "3 done, 0 failed", {"Done", "Done", "Done"}},
      {"No to All", {0, 1, 2}, {BatchAnswer::NoToAll}, 1, {}, "0 done, 0 failed, 3 skipped",
       {"Skipped: the file exists", "Skipped: the file exists", "Skipped: the file exists"}},
      {"row by row", {0, 1, 2}, {BatchAnswer::Yes, BatchAnswer::No, BatchAnswer::Yes}, 3,
       {"start 0", "end 0", "start 2", "end 2"}, "2 done, 0 failed, 1 skipped",
       {"Done", "Skipped: the file exists", "Done"}},
      {"No to All after a Yes", {0, 1, 2}, {BatchAnswer::Yes, BatchAnswer::NoToAll}, 2, {"start 0", "end 0"},
       "1 done, 0 failed, 2 skipped", {"Done", "Skipped: the file exists", "Skipped: the file exists"}},
      {"only new files", {}, {}, 0, {"start 0", "end 0", "start 1", "end 1", "start 2", "end 2"},
       "3 done, 0 failed", {"Done", "Done", "Done"}},
      {"a folder in the way", {1}, {}, 0, {"start 0", "end 0", "start 2", "end 2"}, "2 done, 1 failed",
       {"Done", "Failed: the output is a folder", "Done"}, true},
  };
  for (int row = 0; row < 3; ++row)
    AddRow("testsrc:1:160x120:25", kOutputTypeVCD, (folder / ("row" + std::to_string(row) + ".mpg")).string());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears every row's file or empty folder left by the previous case.
    for (int row = 0; row < 3; ++row) std::filesystem::remove(folder / ("row" + std::to_string(row) + ".mpg"));
    for (int row : c.existing) {
      const auto name = folder / ("row" + std::to_string(row) + ".mpg");
      if (c.folders)
        std::filesystem::create_directory(name);
      else
        std::ofstream(name) << "old";
    }
    std::vector<std::string> log;
    std::mutex lock;
    RecordingEncoder first(0, Ending::Success, log, lock), second(1, Ending::Success, log, lock),
        third(2, Ending::Success, log, lock);
    window.jobs[0].pEncoder = &first;
    window.jobs[1].pEncoder = &second;
    window.jobs[2].pEncoder = &third;
    messages.Clear();
    for (BatchAnswer answer : c.answers) messages.QueueAnswer(answer);
    window.convertAllAction->trigger();
    ASSERT_TRUE(WaitForEnd());
    QTest::qWait(50);
    {
      std::lock_guard<std::mutex> hold(lock);
      EXPECT_EQ(log, c.log);
    }
    const auto questions = messages.Texts(MessageKind::QuestionYesNo);
    ASSERT_EQ(questions.size(), c.questions);
    if (!questions.empty()) {
      // The first question names the first row's file.
      EXPECT_NE(questions[0].find("row0.mpg already exists\nOverwrite ?"), std::string::npos) << questions[0];
    }
    EXPECT_TRUE(messages.Texts(MessageKind::Error).empty());  // nothing holds the batch
    EXPECT_EQ(window.statusText->text().toStdString(), c.status);
    for (int row = 0; row < 3; ++row) {
      EXPECT_EQ(window.conversionList->topLevelItem(row)->text(tovik::ui::kStatusColumn).toStdString(),
                c.rows[size_t(row)]);
      // The answer was for this batch: the row itself asks again next time.
      EXPECT_EQ(window.jobs[uint32_t(row)].settings.bNoOverwritePrompt, 0);
      window.jobs[uint32_t(row)].pEncoder = nullptr;
    }
  }
}

// The encoder converts 10 frames and says the source ended at frame 5. The result is a warning and
// a "Done:" status with that note, not plain success.
TEST_F(MainWindow, ASourceThatEndsEarlyIsNoSuccess) {
  AddRow("testsrc:1:160x120:25", kOutputTypeVCD, (folder / "short.mpg").string());
  std::vector<std::string> log;
  std::mutex lock;
  RecordingEncoder cut(0, RecordingEncoder::Ending::SourceEndsEarly, log, lock);
  window.jobs[0].pEncoder = &cut;
  messages.Clear();
  window.quickConvertAction->trigger();
  ASSERT_TRUE(WaitForEnd());
  // Cleared before the local encoder is destroyed at the end of the test.
  window.jobs[0].pEncoder = nullptr;
  EXPECT_EQ(messages.Texts(MessageKind::Warning), std::vector<std::string>{"The source ended at frame 5 of 10."});
  EXPECT_EQ(window.statusText->text(), "The source ended at frame 5 of 10.");
  EXPECT_EQ(window.conversionList->topLevelItem(0)->text(tovik::ui::kStatusColumn),
            "Done: the source ended at frame 5 of 10");
}

// A 60-second source keeps the conversion running. The first close, answered with Cancel, is
// refused and the conversion goes on. The second, answered with OK, stops it. The same question is
// asked both times, with the caption QUERY, and the stopped file still has frames.
TEST_F(MainWindow, ClosingDuringAConversionAsksAndStopsIt) {
  const std::filesystem::path output = folder / "closing.mpg";
  AddRow("testsrc:60:352x288:25", kOutputTypeVCD, output.string());
  window.show();
  window.quickConvertAction->trigger();
  ASSERT_TRUE(uitest::WaitFor([&] { return !window.statusText->text().isEmpty(); }));
  messages.Clear();
  messages.QueueAnswer(false);
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(window.bConverting);
  messages.QueueAnswer(true);
  EXPECT_TRUE(window.close());
  EXPECT_FALSE(window.bConverting);  // the end came before the window closed
  const std::string question = "Video converting doesn't complete. Do you really want to exit?";
  EXPECT_EQ(messages.Texts(MessageKind::QuestionOkCancel), (std::vector<std::string>{question, question}));
  EXPECT_EQ(messages.Shown()[0].caption, "QUERY");
  EXPECT_GT(testsupport::CountVideoFrames(output), 0);
}

// An encoder that runs on the interface thread, as the Windows Media one does.
class InterfaceThreadEncoder : public TOrvoVidEncObject {
 public:
  // bOwnThread 0 makes the window run Encode on the interface thread, and calling pfnIdle each
  // frame is what lets it handle events meanwhile.
  InterfaceThreadEncoder() { bOwnThread = 0; }
  std::function<void(int)> onFrame;
  bool Encode() override {
    for (int frame = 0; frame < 5000 && !bStopRequest; ++frame) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      if (pfnIdle) pfnIdle(this);
      if (onFrame) onFrame(frame);
      ReportProgress(frame, 5000);
    }
    return true;
  }
};

// At frame 20 the callback tries to close the window, which refuses with one information box, then
// presses Stop. The loop sees bStopRequest at its next check, so no frame after 20 is reported.
TEST_F(MainWindow, ClosingDuringAnInterfaceThreadConversionIsRefused) {
  AddRow("testsrc:1:160x120:25", kOutputTypeVCD, (folder / "x.mpg").string());
  InterfaceThreadEncoder encoder;
  window.jobs[0].pEncoder = &encoder;
  window.show();
  bool closed = true;
  int lastFrame = -1;
  encoder.onFrame = [&](int frame) {
    lastFrame = frame;
    if (frame == 20) {
      messages.Clear();
      closed = window.close();
      window.stopAction->trigger();  // the window takes commands while the encoder runs
    }
  };
  window.quickConvertAction->trigger();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_FALSE(closed);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Video converting doesn't complete.Please stop first!");
  EXPECT_EQ(messages.Shown()[0].caption, "Information");
  EXPECT_EQ(lastFrame, 20);  // the stop reached the encoder at its next report
  window.jobs[0].pEncoder = nullptr;
}

// The drop handler as the window system calls it.
class DropTarget : public TTovikVideoForm {
 public:
  using TTovikVideoForm::TTovikVideoForm;
  using TTovikVideoForm::dropEvent;
};

// Two files are dropped: one that does not exist and one source that does. The wizard opens with
// only the good one, the other gives one error, and cancelling the wizard adds no row.
TEST_F(MainWindow, DroppedFilesStartNewWithThemAsSources) {
  DropTarget target(synchronizer);
  QStringList listed;
  target.runWizard = [&](TTovikVideoProperties& wizard) {
    for (int row = 0; row < wizard.sourceList->count(); ++row) listed << wizard.sourceList->item(row)->text();
    wizard.reject();
    return wizard.result();
  };
  QMimeData data;
  // A local-file URL gives back the same text as its path, so the test source name reaches the
  // window as a dropped file.
  data.setUrls({QUrl::fromLocalFile("/nonexistent/a.mpg"), QUrl::fromLocalFile("testsrc:1:160x120:25")});
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  target.dropEvent(&drop);
  // The wizard opens after dropEvent has returned, so the test waits for it to list its sources.
  ASSERT_TRUE(uitest::WaitFor([&] { return !listed.isEmpty(); }, std::chrono::seconds(5)));
  EXPECT_EQ(listed, QStringList{"testsrc:1:160x120:25"});
  EXPECT_EQ(messages.Texts(MessageKind::Error),
            std::vector<std::string>{"Can't open '/nonexistent/a.mpg', or unknown video format! (no such file)"});
  EXPECT_EQ(target.jobs.Count(), 0u);
}

}  // namespace
