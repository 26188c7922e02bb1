/*
 * Drives the clip editor window. It is opened on a VCD job over a source group and shows the
 * group's frames through a slider, time edits and a preview. Its list starts with "Convert All",
 * which covers the whole group, then one row per source, then the clips the user adds. "Convert !"
 * hands the ticked clips, merged, to an encoder that runs until it finishes or Stop is pressed.
 * The fixture owns the group, the synchronizer and a scripted message backend that records every
 * message box and answers questions from a queue. The editor is built only in Open, and times
 * typed as hh:mm:ss map to frames at the job's rate: at 25 frames/s, 00:00:02 is frame 50.
 */
#include "ui/clip_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "base/output_type_codes.h"
#include "core/encoder.h"
#include "core/presets.h"
#include "e2e_support.h"
#include "media/video_group.h"
#include "platform/messages/scripted_backend.h"
#include "test_support.h"
#include "ui/clip_gauge.h"
#include "ui/conversion_wizard.h"
#include "ui/frame_view.h"
#include "ui/main_window.h"
#include "ui/qt_synchronizer.h"
#include "ui/source_preview.h"
#include "ui_test_support.h"

namespace {

using testsupport::TempDir;
using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

// Members are destroyed in reverse order, so the editor goes first, before the group it shows and
// the folder its output is written to.
class ClipEditor : public testing::Test {
 protected:
  // Records each message box shown, with its kind, text and caption, and answers questions from
  // what was queued.
  ScriptedMessageBackend messages;
  TQtSynchronizer synchronizer;
  TempDir folder;
  TOrvoVideoGroupObject group;
  std::unique_ptr<TOrvoVideoClipForm> editor;

  // A VCD job of the sources at 25 frames/s (rate index 3) or 29.97 (4).
  void Open(const std::vector<std::string>& sources, int rateIndex = 3) {
    // Sources are appended to the group in the order given. A failed open ends the test, naming
    // the source.
    for (const std::string& source : sources) ASSERT_TRUE(group.Open(source.c_str())) << source;
    _VID_CONTROL_BLOCK job = EmptyControlBlock();
    job.pSourceGroup = &group;
    FillPresetForType(kOutputTypeVCD, &job.settings);
    job.settings.nFrameRateIndex = rateIndex;
    // The 29.97 rate needs 240 lines instead of the preset's height.
    if (rateIndex == 4) job.settings.nHeight = 240;
    // The output goes into the temporary folder, where the conversion tests look for clip.mpg.
    SetOutputFile(job.settings, (folder / "clip.mpg").string());
    editor = std::make_unique<TOrvoVideoClipForm>(job, synchronizer);
    editor->show();
  }
  void Jump(const char* time) {
    // Goes through the edit and the button, as a user would, so the editor's own parsing and
    // clamping are exercised.
    editor->JumpToTimeEdit->setText(time);
    editor->JumpToBtn->click();
  }
  // Adds a clip from the two times and ticks it.
  void AddClip(const char* from, const char* to, bool tick = true) {
    editor->StartTimeEdit->setText(from);
    editor->EndTimeEdit->setText(to);
    editor->CreateClipBtn->click();
    // The new clip is the last row. Ticking it goes through the row's check state, as a click on
    // the box would.
    if (tick) editor->ClipListBox->item(editor->ClipListBox->count() - 1)->setCheckState(Qt::Checked);
  }
  void Tick(int row, bool on) { editor->ClipListBox->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked); }
  bool WaitForEnd() {
    // Waits up to three minutes for the conversion to end, whether it finished or was stopped.
    return uitest::WaitFor([&] { return !editor->bConverting; }, std::chrono::minutes(3));
  }
  // The group's frame as the preview should show it.
  QImage GroupFrame(int64_t frame) {
    _bufferPtr<char> buffer;
    int32_t stride = 0;
    // A failed read gives a null image, which then compares unequal to anything the preview holds.
    if (!group.GetFrame(static_cast<uint32_t>(frame), buffer, stride)) return {};
    return tovik::ui::ImageOfFrame(buffer.Data(), group.nWidth, group.nHeight, stride);
  }
  // Mean difference of a colour channel between what the preview drew and the
  // group's frame scaled into the same place.
  double DrawnDifference(int64_t frame) {
    const QRect area = editor->VideoShow->PictureRect();
    // grab renders the widget as it is drawn, and only the rectangle the picture occupies is kept.
    const QImage drawn = editor->VideoShow->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(area);
    const QImage expected = GroupFrame(frame).scaled(area.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // A size mismatch or an empty grab gives 255, the largest possible mean, so every "less than"
    // check fails.
    if (drawn.size() != expected.size() || drawn.isNull()) return 255;
    double sum = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) {
        const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
        sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
      }
    // The sum is divided by three channels times the pixel count, giving a mean in 0..255. For
    // example, every pixel off by 3 in each channel gives 3.
    return sum / (3.0 * drawn.width() * drawn.height());
  }
  Ranges EncoderClips() {
    Ranges ranges;
    // Only meaningful while a conversion runs: these tests expect pEncoder to be null before
    // Convert and after the conversion ends.
    for (const _CLIP_INFO& clip : editor->job.pEncoder->clips) ranges.emplace_back(clip.nStartFrame, clip.nEndFrame);
    return ranges;
  }
  std::vector<std::string> Errors() { return messages.Texts(MessageKind::Error); }
};

TEST_F(ClipEditor, StartsWithTheWholeGroupAndOneLinePerSource) {
  // Sources of 4 s and 6 s at 25 frames/s give 100 + 150 = 250 frames and 10 seconds. The slider
  // runs 0..500, two steps per frame. Ranges end one past their last frame, so the second source
  // covers 100 up to 250.
  Open({"testsrc:4:160x120:25", "testsrc:6:160x120:25"});
  EXPECT_EQ(editor->windowTitle(), "Tovik MPEG/AVI to VCD/DVD/SVCD/MPEG/AVI Converter");
  EXPECT_EQ(editor->TotalFrames(), 250);
  EXPECT_EQ(editor->TotalTimeLabel->text(), "/ 00:00:10");
  EXPECT_EQ(editor->TrackBar1->maximum(), 500);
  ASSERT_EQ(editor->ClipListBox->count(), 3);
  EXPECT_EQ(editor->ClipListBox->item(0)->text(), "Convert All");
  EXPECT_EQ(editor->ClipListBox->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(editor->ClipListBox->item(1)->text(), "testsrc:4:160x120:25");
  EXPECT_EQ(editor->ClipListBox->item(2)->checkState(), Qt::Unchecked);
  ASSERT_EQ(editor->Clips.Count(), 3u);
  EXPECT_EQ(editor->Clips[0].nEndFrame, 250u);
  EXPECT_EQ(editor->Clips[2].nStartFrame, 100u);
  EXPECT_EQ(editor->Clips[2].nEndFrame, 250u);
  // "Convert All" covers the whole white area of the gauge.
  const int w = editor->GaugePanel->width(), h = editor->GaugePanel->height();
  const std::vector<QRect> areas = tovik::ui::GaugeClipAreas(w, h, editor->Clips, 250);
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0], tovik::ui::GaugeArea(w, h));
  const QImage gauge = editor->GaugePanel->grab().toImage();
  // The gauge is one clip area from edge to edge, so its middle pixel must carry the clip colour.
  EXPECT_EQ(QColor(gauge.pixel(w / 2, h / 2)), tovik::ui::kClipGaugeColour);
  EXPECT_EQ(editor->ShownFrame(), 0);
  // Prev is off at frame 0, and Delete is off because no user clip is selected.
  EXPECT_FALSE(editor->PrevBtn->isEnabled());
  EXPECT_FALSE(editor->DelClipBtn->isEnabled());
}

TEST_F(ClipEditor, GaugeShowsTickedClipsOnly) {
  Open({"testsrc:10:160x120:25"});
  Tick(0, false);
  AddClip("00:00:02", "00:00:04");
  AddClip("00:00:06", "00:00:08", false);
  // Equal start and end seconds make a clip of no frames, which is listed but draws nothing.
  AddClip("00:00:05", "00:00:05");  // no frames: nothing to draw
  // A 104x16 gauge has a 2-pixel border, leaving 100 pixels for 250 frames, 0.4 pixel per frame.
  // Only the ticked 2..4 s clip becomes an area.
  const std::vector<QRect> areas = tovik::ui::GaugeClipAreas(104, 16, editor->Clips, editor->TotalFrames());
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0], QRect(2 + 20, 2, 20, 13));  // frames 50..100 of 250 over 100 pixels
  const QImage gauge = editor->GaugePanel->grab().toImage();
  const int w = gauge.width(), y = gauge.height() / 2;
  // At 3/10 of the inner width the sample lies inside the ticked 2..4 s clip. At 7/10 it lies
  // inside the unticked 6..8 s clip, which must stay white.
  EXPECT_EQ(QColor(gauge.pixel(2 + (w - 4) * 3 / 10, y)), tovik::ui::kClipGaugeColour);
  EXPECT_EQ(QColor(gauge.pixel(2 + (w - 4) * 7 / 10, y)), QColor(Qt::white));
}

// Jumps to typed times: the first frame of the second, clamped to the last
// frame with the edit rewritten; jumping again to what the edit then shows
// stays on the same frame.
TEST_F(ClipEditor, JumpToTypedTimes) {
  // 00:00:20 and 01:00:00 lie past the 10-second group. Both clamp to frame 249, and the edit is
  // rewritten to 00:00:09, the second that frame starts in (249 / 25 = 9.96).
  Open({"testsrc:10:160x120:25"});
  const struct {
    const char* typed;
    int64_t frame;
    const char* shown;
  } cases[] = {{"00:00:02", 50, "00:00:02"}, {"00:00:20", 249, "00:00:09"}, {"00:00:00", 0, "00:00:00"},
               {"00:00:09", 225, "00:00:09"}, {"01:00:00", 249, "00:00:09"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    Jump(c.typed);
    EXPECT_EQ(editor->ShownFrame(), c.frame);
    EXPECT_EQ(editor->JumpToTimeEdit->text(), c.shown);
    // 500 slider steps over 250 frames: the value is twice the frame, e.g. 225 gives 450.
    EXPECT_EQ(editor->TrackBar1->value(), c.frame * 500 / 250);
    // A second click with the rewritten text must land on the same frame.
    editor->JumpToBtn->click();
    EXPECT_EQ(editor->ShownFrame(), c.frame);
    EXPECT_EQ(editor->NextBtn->isEnabled(), c.frame != 249);
    EXPECT_EQ(editor->PrevBtn->isEnabled(), c.frame != 0);
  }
}

// At 29.97 frames/s every frame the position was set to is found again by
// "Jump to", and the edit shows the second the frame starts in.
TEST_F(ClipEditor, JumpingBackToTheShownTimeKeepsTheFrameAt2997) {
  // Three seconds at 29.97 frames/s is about 90 frames. The check guards against a group much
  // shorter than that.
  Open({"testsrc:3:160x120:29.97"}, 4);
  ASSERT_GT(editor->TotalFrames(), 80);
  for (int64_t frame = 0; frame < editor->TotalFrames(); ++frame) {
    // ShowTime sets the position directly. The edit then shows frame * 1001 / 30000 truncated,
    // e.g. frame 45 gives 45045 / 30000 = 1, "00:00:01". Two clicks prove that jumping to that
    // text is stable.
    editor->ShowTime(frame);
    editor->JumpToBtn->click();
    editor->JumpToBtn->click();
    ASSERT_EQ(editor->ShownFrame(), frame);
    ASSERT_EQ(editor->JumpToTimeEdit->text(),
              QString::asprintf("00:00:%02d", static_cast<int>(frame * 1001 / 30000)));
  }
}

TEST_F(ClipEditor, SliderPrevNextAndKeysMoveThePosition) {
  Open({"testsrc:10:160x120:25"});
  editor->TrackBar1->setValue(100);  // a fifth of 250 frames
  EXPECT_EQ(editor->ShownFrame(), 50);
  EXPECT_EQ(editor->JumpToTimeEdit->text(), "00:00:02");
  // Next and Prev move by 25 frames, one second at 25 frames/s: 50 to 75, then twice back to 25.
  editor->NextBtn->click();
  EXPECT_EQ(editor->ShownFrame(), 75);
  editor->PrevBtn->click();
  editor->PrevBtn->click();
  EXPECT_EQ(editor->ShownFrame(), 25);
  const struct {
    Qt::Key key;
    int64_t frame;
  } keys[] = {{Qt::Key_Right, 26}, {Qt::Key_PageDown, 51}, {Qt::Key_Left, 50}, {Qt::Key_PageUp, 25},
              {Qt::Key_PageUp, 0},  {Qt::Key_Left, 0}};
  for (const auto& k : keys) {
    QTest::keyClick(editor->TrackBar1, k.key);
    EXPECT_EQ(editor->ShownFrame(), k.frame) << k.key;
    EXPECT_EQ(editor->TrackBar1->value(), k.frame * 2);
  }
  editor->TrackBar1->setValue(500);
  EXPECT_EQ(editor->ShownFrame(), 249);
  // A Right key pressed on another widget of the window must not carry the position past the last
  // frame either.
  QTest::keyClick(editor->ConvertBtn, Qt::Key_Right);  // the last frame stays the last
  EXPECT_EQ(editor->ShownFrame(), 249);
  EXPECT_FALSE(editor->NextBtn->isEnabled());
  // "set From" and "set to" take the position's time.
  Jump("00:00:03");
  editor->SetFromBtn->click();
  Jump("00:00:07");
  editor->SetToBtn->click();
  EXPECT_EQ(editor->StartTimeEdit->text(), "00:00:03");
  EXPECT_EQ(editor->EndTimeEdit->text(), "00:00:07");
}

// The preview draws the group's frame at the output size, scaled into the
// area with its proportions kept.
TEST_F(ClipEditor, PreviewDrawsTheGroupsFrame) {
  Open({"testsrc:10:160x120:25"});
  // The events are processed so the preview has its laid-out size before its drawing is compared.
  editor->resize(700, 560);
  QApplication::processEvents();
  Jump("00:00:03");
  ASSERT_EQ(editor->ShownFrame(), 75);
  // Image() is the frame before scaling, so it must equal the group's frame exactly.
  EXPECT_EQ(editor->VideoShow->Image(), GroupFrame(75));
  // A mean under 6 allows for scaling differences. Frame 90 scoring above 10 shows the measure
  // really distinguishes frames.
  EXPECT_LT(DrawnDifference(75), 6.0);
  EXPECT_GT(DrawnDifference(90), 10.0);  // the check tells frames apart
  const QRect area = editor->VideoShow->PictureRect();
  // The drawn area keeps the VCD output's 352x288 proportions, not the 160x120 source's.
  EXPECT_NEAR(double(area.width()) / area.height(), 352.0 / 288.0, 0.02);

  editor->TrackBar1->setValue(322);  // frame 161
  ASSERT_EQ(editor->ShownFrame(), 161);
  EXPECT_EQ(editor->VideoShow->Image(), GroupFrame(161));
  EXPECT_LT(DrawnDifference(161), 6.0);
}

// Accepted cases: 2..4 s gives frames 50..100, 0..10 s the whole 0..250, and equal times an empty
// 75..75. An end past the 10-second group, or before the start, shows one ERROR box and adds no
// clip.
TEST_F(ClipEditor, CreatesClipsAndRefusesBadRanges) {
  Open({"testsrc:10:160x120:25"});
  const struct {
    const char* from;
    const char* to;
    const char* error;  // null: accepted
    uint32_t start, end;
  } cases[] = {
      {"00:00:02", "00:00:04", nullptr, 50, 100},
      {"00:00:00", "00:00:10", nullptr, 0, 250},
      {"00:00:03", "00:00:03", nullptr, 75, 75},
      {"00:00:00", "00:00:11", "Ending time is larger than total video play time!", 0, 0},
      {"00:00:05", "00:00:04", "Ending time of clip is earlier than beginning time of clip!", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " - " + c.to);
    // Cleared for each case, so Shown() holds only the boxes this case produced.
    messages.Clear();
    const uint32_t before = editor->Clips.Count();
    AddClip(c.from, c.to, false);
    if (c.error) {
      ASSERT_EQ(messages.Shown().size(), 1u);
      EXPECT_EQ(messages.Shown()[0].text, c.error);
      EXPECT_EQ(messages.Shown()[0].caption, "ERROR");
      EXPECT_EQ(editor->Clips.Count(), before);
      continue;
    }
    EXPECT_TRUE(messages.Shown().empty());
    ASSERT_EQ(editor->Clips.Count(), before + 1);
    const _CLIP_INFO& clip = editor->Clips[before];
    EXPECT_EQ(clip.nStartFrame, c.start);
    EXPECT_EQ(clip.nEndFrame, c.end);
    EXPECT_EQ(clip.bSelected, 0);
    EXPECT_EQ(editor->ClipListBox->item(static_cast<int>(before))->text(), QString(c.from) + " - " + c.to);
  }
}

TEST_F(ClipEditor, DeletesClipsButNotConvertAll) {
  Open({"testsrc:10:160x120:25"});
  // Rows are now "Convert All", the source, and the two clips, so Clips has 4 entries.
  AddClip("00:00:02", "00:00:04");
  AddClip("00:00:05", "00:00:06");
  editor->DelClipBtn->click();  // nothing selected: nothing happens
  EXPECT_EQ(editor->Clips.Count(), 4u);
  editor->ClipListBox->setCurrentRow(0);
  EXPECT_FALSE(editor->DelClipBtn->isEnabled());
  // Calling the popup handler directly sets which menu actions are enabled for the current row.
  editor->ClipPopupMenuPopup();
  EXPECT_TRUE(editor->Jumpto1->isEnabled());
  EXPECT_FALSE(editor->Delete1->isEnabled());
  // The click handler is called directly because the button is disabled, which reaches the
  // editor's own refusal to delete row 0.
  editor->DelClipBtnClick();
  EXPECT_EQ(Errors(), std::vector<std::string>{"Can't delete 'convert all' item!"});
  editor->ClipListBox->setCurrentRow(2);
  // Selecting a clip row shows its range in the status panel. The panel is cleared once that clip
  // is deleted.
  EXPECT_EQ(editor->TotalStatusPanel->text(), "Clip: From 00:00:02 to 00:00:04");
  EXPECT_TRUE(editor->DelClipBtn->isEnabled());
  editor->DelClipBtn->click();
  ASSERT_EQ(editor->Clips.Count(), 3u);
  // With row 2 deleted, the 5..6 s clip (frame 125) moves up into its place.
  EXPECT_EQ(editor->Clips[2].nStartFrame, 125u);
  EXPECT_EQ(editor->ClipListBox->item(2)->text(), "00:00:05 - 00:00:06");
  EXPECT_EQ(editor->TotalStatusPanel->text(), "");
  // Double-clicking a clip (or its "Jump to") goes to its start.
  editor->ClipListBox->setCurrentRow(2);
  editor->Jumpto1->trigger();
  EXPECT_EQ(editor->ShownFrame(), 125);
}

// What "Convert !" hands the encoder: nothing for "Convert All", else the
// ticked clips merged in list order; nothing to convert is refused.
TEST_F(ClipEditor, ConvertHandsTheMergedClipsToTheEncoder) {
  // Nested clips merge into the outer 50..200 whatever their order. Disjoint clips stay in list
  // order, not sorted: 6..8 s before 1..2 s gives 150..200 then 25..50. With "Convert All" ticked
  // the encoder gets no clips, and a list holding only empty clips counts as nothing selected.
  const struct {
    const char* what;
    std::vector<std::pair<const char*, const char*>> clips;
    bool all;
    Ranges merged;
    const char* error;
  } cases[] = {
      {"Convert All", {{"00:00:02", "00:00:04"}}, true, {}, nullptr},
      {"nested, outer first", {{"00:00:02", "00:00:08"}, {"00:00:03", "00:00:05"}}, false, {{50, 200}}, nullptr},
      {"nested, inner first", {{"00:00:03", "00:00:05"}, {"00:00:02", "00:00:08"}}, false, {{50, 200}}, nullptr},
      {"later part first", {{"00:00:06", "00:00:08"}, {"00:00:01", "00:00:02"}}, false, {{150, 200}, {25, 50}},
       nullptr},
      {"nothing ticked", {}, false, {}, "No clip was selected!"},
      {"only clips of no frames", {{"00:00:04", "00:00:04"}}, false, {}, "No clip was selected!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The editor is dropped before the group it shows is closed; each case then opens a fresh
    // group and editor.
    editor.reset();
    group.Close();
    messages.Clear();
    Open({"testsrc:10:160x120:25"});
    for (const auto& [from, to] : c.clips) AddClip(from, to);
    // Row 0 is set after the clips are added, so each case decides "Convert All" on its own.
    Tick(0, c.all);
    editor->ConvertBtn->click();
    if (c.error) {
      EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
      EXPECT_FALSE(editor->bConverting);
      EXPECT_EQ(editor->job.pEncoder, nullptr);
      continue;
    }
    ASSERT_TRUE(editor->bConverting);
    EXPECT_EQ(EncoderClips(), c.merged);
    EXPECT_EQ(editor->ConvertBtn->text(), "Stop");
    // The second click is Stop. Waiting lets the encoder end before the next case resets the
    // editor.
    editor->ConvertBtn->click();
    ASSERT_TRUE(WaitForEnd());
  }
}

TEST_F(ClipEditor, FinishedConversionFollowedByThePreview) {
  // The 2..4 s clip covers frames 50..100, so the output should hold 50 frames.
  Open({"testsrc:10:160x120:25"});
  Tick(0, false);
  AddClip("00:00:02", "00:00:04");
  QStringList texts;
  QTimer watch;
  // Fires every millisecond and keeps each new text, so progress texts that last only briefly
  // during the run are caught.
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (texts.isEmpty() || texts.back() != editor->CapacityText->text()) texts << editor->CapacityText->text();
  });
  watch.start(1);
  editor->ConvertBtn->click();
  // While converting, the position and clip controls are disabled, but the Convert button stays
  // usable so it can stop the run.
  EXPECT_FALSE(editor->JumpToTimeEdit->isEnabled());
  EXPECT_FALSE(editor->ClipListBox->isEnabled());
  EXPECT_TRUE(editor->ConvertBtn->isEnabled());
  ASSERT_TRUE(WaitForEnd());
  watch.stop();
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(editor->CapacityText->text(), "Video Converting has successfully completed.");
  EXPECT_EQ(editor->ConvertBtn->text(), "Convert !");
  EXPECT_TRUE(editor->TrackBar1->isEnabled());
  EXPECT_EQ(editor->job.pEncoder, nullptr);
  EXPECT_TRUE(texts.contains("Converted frames: 32 total frames: 50"));
  // The last report was of output frame 48: group frame 98, drawn as the group has it.
  EXPECT_EQ(editor->ShownFrame(), 98);
  EXPECT_EQ(editor->TrackBar1->value(), 98 * 500 / 250);
  EXPECT_EQ(editor->VideoShow->Image(), GroupFrame(98));
  EXPECT_LT(DrawnDifference(98), 6.0);
  // The written file holds all 50 frames of the clip.
  EXPECT_EQ(testsupport::CountVideoFrames(folder / "clip.mpg"), 50);
}

TEST_F(ClipEditor, StopSaysTheFileIsPartialNotCompleted) {
  // A 60-second source is still being converted when Stop is pressed. The wait for a first
  // progress text ensures the conversion has started.
  Open({"testsrc:60:160x120:25"});
  editor->ConvertBtn->click();
  ASSERT_TRUE(uitest::WaitFor([&] { return !editor->CapacityText->text().isEmpty(); }));
  editor->ConvertBtn->click();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_TRUE(editor->CapacityText->text().startsWith("Conversion stopped ")) << editor->CapacityText->text().toStdString();
  // Stopping puts the progress gauge back to 0.
  EXPECT_EQ(editor->MainGauge->value(), 0);
  EXPECT_EQ(editor->ConvertBtn->text(), "Convert !");
}

TEST_F(ClipEditor, ClosingWhileConvertingAsksFirst) {
  // The queued false answers the OK/Cancel question, so close is refused and the conversion goes
  // on. The queued true then lets close stop the conversion and hide the editor.
  Open({"testsrc:60:160x120:25"});
  editor->ConvertBtn->click();
  ASSERT_TRUE(uitest::WaitFor([&] { return !editor->CapacityText->text().isEmpty(); }));
  messages.Clear();
  messages.QueueAnswer(false);
  EXPECT_FALSE(editor->close());
  EXPECT_TRUE(editor->isVisible());
  EXPECT_TRUE(editor->bConverting);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].kind, MessageKind::QuestionOkCancel);
  EXPECT_EQ(messages.Shown()[0].text, "Video converting doesn't complete. Do you really want to exit?");
  EXPECT_EQ(messages.Shown()[0].caption, "QUERY");
  messages.QueueAnswer(true);
  EXPECT_TRUE(editor->close());
  EXPECT_FALSE(editor->bConverting);
  EXPECT_FALSE(editor->isVisible());
}

// A Windows Media conversion runs on the interface thread: the editor cannot
// wait for it and asks for Stop first.
TEST_F(ClipEditor, ClosingDuringAnInterfaceThreadConversionIsRefused) {
  Open({"testsrc:2:160x120:25"});
  TOrvoVidEncObject onInterfaceThread;
  // bOwnThread 0 marks a conversion on the interface thread. With it, close is refused with one
  // Information box instead of the OK/Cancel question.
  onInterfaceThread.bOwnThread = 0;
  editor->job.pEncoder = &onInterfaceThread;
  editor->bConverting = true;
  EXPECT_FALSE(editor->close());
  EXPECT_TRUE(editor->isVisible());
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].text, "Video converting doesn't complete.Please stop first!");
  EXPECT_EQ(messages.Shown()[0].caption, "Information");
  // Both are reset because the local encoder is destroyed when the test returns, before the
  // fixture's editor, which would otherwise still point at it.
  editor->bConverting = false;
  editor->job.pEncoder = nullptr;
}

TEST_F(ClipEditor, HideMainWindowHidesAndShowsIt) {
  QWidget mainWindow;
  mainWindow.show();
  group.Open("testsrc:2:160x120:25");
  _VID_CONTROL_BLOCK job = EmptyControlBlock();
  job.pSourceGroup = &group;
  FillPresetForType(kOutputTypeVCD, &job.settings);
  {
    // The main window is passed to the form. Each tick of the box toggles the main window's
    // visibility, and the third tick leaves it hidden when the form is destroyed.
    TOrvoVideoClipForm form(job, synchronizer, &mainWindow);
    form.show();
    form.MainHideCheckBox->click();
    EXPECT_FALSE(mainWindow.isVisible());
    EXPECT_TRUE(form.isVisible());
    form.MainHideCheckBox->click();
    EXPECT_TRUE(mainWindow.isVisible());
    form.MainHideCheckBox->click();
  }
  EXPECT_TRUE(mainWindow.isVisible());  // the editor's end shows it again
}

// "Do you want to convert it now?" answered OK opens the editor on the new
// row's job: its sources, its settings, with the main window behind it.
TEST_F(ClipEditor, OpensFromTheMainWindowOnTheNewRow) {
  TTovikVideoForm window(synchronizer);
  window.runWizard = [&](TTovikVideoProperties& wizard) {
    // Three seconds at 25 frames/s, so the editor should report 75 frames and two rows: "Convert
    // All" and the source.
    wizard.AddSources({"testsrc:3:160x120:25"});
    wizard.typeButtons[kOutputTypeVCD]->click();
    wizard.outputEdit->setText(QString::fromStdString((folder / "row.mpg").string()));
    wizard.accept();
    return wizard.result();
  };
  int opened = 0;
  // The hook builds the form itself and checks it against the window's first job.
  window.openClipEditor = [&](_VID_CONTROL_BLOCK& job) {
    TOrvoVideoClipForm form(job, synchronizer, &window);
    ++opened;
    EXPECT_EQ(form.job.pSourceGroup, window.jobs[0].pSourceGroup);
    EXPECT_STREQ(form.job.settings.szOutputFile, (folder / "row.mpg").c_str());
    EXPECT_EQ(form.TotalFrames(), 75);
    EXPECT_EQ(form.ClipListBox->count(), 2);
  };
  // The true answer to "convert now?" opens the editor once. clipConvertAction then opens it again
  // on the same row without adding a job.
  messages.QueueAnswer(true);
  window.NewConversion();
  EXPECT_EQ(opened, 1);
  window.clipConvertAction->trigger();
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(window.jobs.Count(), 1u);
}

// Two ticked clips of a group of an AVI and a program stream, each with a
// white frame and a beep at every whole second: the output holds exactly the
// clips' frames in the merged order, passes the peers and keeps its sync.
TEST_F(ClipEditor, ConvertsTwoClipsOfTwoSourcesInSync) {
  E2E_REQUIRE_PEERS();
  // Half-amplitude 1 kHz tone during the first 50 ms of every second.
  const std::string beep = "if(lt(mod(t,1),0.05),0.5*sin(2*PI*1000*t),0)";
  // Each file lasts 4 seconds at 352x288 and 25 frames/s. Its frame is white where t lies within
  // 0.02 s of a whole second, which is one frame per second. The stereo tone runs at 44100 Hz.
  const auto make = [&](const char* background, const std::string& format, const std::filesystem::path& file) {
    return testsupport::Run(std::string("ffmpeg -nostdin -v error -y -f lavfi -i \"color=c=") + background +
                            ":s=352x288:r=25,drawbox=c=white:t=fill:enable='lt(abs(t-round(t)),0.02)'\" -f lavfi "
                            "-i \"aevalsrc='" + beep + "|" + beep + "':s=44100\" -t 4 " + format + " " +
                            e2e::Quote(file));
  };
  const auto avi = folder / "dark.avi";
  const auto mpg = folder / "grey.mpg";
  ASSERT_EQ(make("black", "-c:v mjpeg -q:v 3 -c:a pcm_s16le", avi).exitCode, 0);
  ASSERT_EQ(make("gray", "-c:v mpeg1video -b:v 2000k -c:a mp2 -b:a 224k -f mpeg", mpg).exitCode, 0);
  Open({avi.string(), mpg.string()});
  // Two 4-second files at 25 frames/s give 200 frames.
  ASSERT_EQ(editor->TotalFrames(), 200);
  Tick(0, false);
  // Group seconds 5..7 fall in the second file, which starts at 4 s.
  AddClip("00:00:05", "00:00:07");  // grey seconds 1 and 2
  AddClip("00:00:01", "00:00:03");  // dark seconds 1 and 2
  editor->ConvertBtn->click();
  ASSERT_TRUE(WaitForEnd());
  ASSERT_EQ(editor->CapacityText->text(), "Video Converting has successfully completed.");
  const auto output = folder / "clip.mpg";
  // Both clips are 2 seconds, so 100 frames and 4 seconds are expected.
  e2e::ExpectPlayable(output, e2e::TypeNamed("vcd"), 100, 4.0);
  e2e::ExpectDiscToolAccepts(output, e2e::TypeNamed("vcd"));

  // Each picture's mean grey: white at every whole second, grey from the
  // program stream first, then dark from the AVI.
  const auto grey = folder / "means.grey";
  // Scaling each picture to one grey pixel gives one byte per picture, its mean brightness.
  ASSERT_EQ(testsupport::Run("ffmpeg -nostdin -v error -y -i " + e2e::Quote(output) +
                             " -map 0:v -vf scale=1:1 -pix_fmt gray -f rawvideo " + e2e::Quote(grey))
                .exitCode,
            0);
  const std::vector<uint8_t> means = testsupport::ReadFileBytes(grey);
  ASSERT_EQ(means.size(), 100u);
  for (size_t frame = 0; frame < means.size(); ++frame) {
    SCOPED_TRACE(frame);
    // Every 25th output frame starts a whole second of a clip and must be white. The first 50
    // frames come from the grey file, the rest from the dark one.
    if (frame % 25 == 0)
      EXPECT_GT(means[frame], 200);
    else if (frame < 50)
      EXPECT_NEAR(means[frame], 128, 30);
    else
      EXPECT_LT(means[frame], 40);
  }
  const e2e::SyncMarks marks = e2e::MeasureSync(output, 25.0);
  EXPECT_EQ(marks.whiteFrames.size(), 4u);
  EXPECT_EQ(marks.toneOnsets.size(), 4u);
  // Picture and sound marks must match within 20 ms.
  e2e::ExpectInSync(marks, 0.020);
}

}  // namespace
