/*
 * Drives each window with sample input and grabs it into PNG files. WriteScreenshots installs a
 * backend that answers nothing. It then runs the main window once per skin, the wizard once per
 * type group, the clip editor, the DVD menu drawing and the remaining dialogs. Each step puts its
 * own call before `&& saved`, so a failed picture never stops the later ones. Conversions really
 * run on the sample source and are stopped once they show progress; their temporary output files
 * are removed afterwards.
 */
#include "ui/screenshots.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QProgressBar>
#include <QRadioButton>
#include <QThread>
#include <QToolBar>
#include <QTreeWidget>
#include <cstdio>

#include "base/output_type_codes.h"
#include "platform/messages/messages.h"
#include "ui/button_contrast.h"
#include "ui/clip_editor.h"
#include "ui/compressor_options_dialog.h"
#include "ui/conversion_wizard.h"
#include "ui/lame_options_dialog.h"
#include "ui/main_window.h"
#include "ui/qt_synchronizer.h"
#include "ui/settings.h"
#include "ui/skins.h"
#include "ui/source_preview.h"
#include "core/presets.h"
#include "media/test_clip_object.h"
#include "media/video_group.h"
#include "platform/menupicture/menu_picture.h"

namespace tovik::ui {
namespace {

// Nobody is there to answer: messages are dropped, questions answered No.
class SilentBackend : public MessageBackend {
 public:
  void Show(const Message&) override {}
  // Every question counts as declined, so nothing waits on a person.
  bool Ask(const Message&) override { return false; }
};

// Several rounds, since handling one batch of events can post more before the grab.
void Settle() {
  for (int round = 0; round < 5; ++round) QApplication::processEvents();
}

// Shows the widget, lets it settle and writes what it displays to folder/name.png. Returns false
// when the PNG cannot be saved.
bool Save(QWidget& widget, const QString& folder, const QString& name) {
  widget.show();
  Settle();
  return widget.grab().save(folder + "/" + name + ".png");
}

// Lower case, spaces to dashes, dots dropped: "Copper Desk" gives "copper-desk".
QString FileNamePart(const char* text) { return QString(text).toLower().replace(' ', '-').remove('.'); }

// One wizard run: the word used in its picture names, the output type whose button is clicked, and
// the output file shown.
struct TypeGroup {
  const char* name;
  int type;
  const char* output;
};
constexpr TypeGroup kTypeGroups[] = {
    {"mpeg", kOutputTypeDVD, "/home/user/Videos/holiday.mpg"},
    {"avi", kOutputTypeAVI, "/home/user/Videos/holiday.avi"},
    {"wmv", kOutputTypeWMV, "/home/user/Videos/holiday.wmv"},
};
// The source the wizard runs add and the clip editor opens directly.
constexpr const char* kSampleSource = "testsrc:120:352x288:25";
// The profile row chosen in the Windows Media group; it is used only in the wmv run.
constexpr int kSampleProfile = 6;

// Takes one skin: the queue with a row per status, a contrast check of the tool bar, then the
// window mid-conversion.
bool MainWindowShots(const QString& folder, TQtSynchronizer& synchronizer, int skin) {
  ApplySkin(skin);
  TTovikVideoForm window(synchronizer);
  window.resize(820, 540);
  // Stands in for the wizard dialog. Each run adds the sample source, picks VCD, sets a temporary
  // output and accepts, returning that result.
  window.runWizard = [](TTovikVideoProperties& wizard) {
    wizard.AddSources({kSampleSource});
    wizard.typeButtons[kOutputTypeVCD]->click();
    wizard.outputEdit->setText(QDir::temp().filePath("tovik-screenshot.mpg"));
    wizard.accept();
    return wizard.result();
  };
  // The queue with a row of every status a conversion can end in.
  const char* const statuses[] = {"Waiting",
                                  "Converting 42 %",
                                  "Done",
                                  "Done: the source ended at frame 180 of 250",
                                  "Failed: MPEGEnc: Unable to write to program file (No space left on device)",
                                  "Stopped: partial",
                                  "Stopped: not started",
                                  "Skipped: the file exists"};
  for (const char* status : statuses) {
    window.NewConversion();
    // The newest row is the last one. Its status text is overwritten, so the picture shows each
    // status whatever the job really did.
    window.conversionList->topLevelItem(window.conversionList->topLevelItemCount() - 1)->setText(kStatusColumn, status);
  }
  const QString name = "main-" + FileNamePart(SkinName(skin));
  bool saved = Save(window, folder, name);
  // Every button of the tool bar readable, and plainly disabled when it is.
  if (auto* tools = window.findChild<QToolBar*>()) {
    // Stop is made visible only for the check, so its button is tested too, then hidden again.
    window.stopAction->setVisible(true);
    for (QAction* action : tools->actions()) {
      const QString problem = ToolButtonContrastProblem(*tools, *action);
      if (problem.isEmpty()) continue;
      std::fprintf(stderr, "%s skin, %s: %s\n", SkinName(skin), action->text().toUtf8().constData(),
                   problem.toUtf8().constData());
      // A contrast problem fails the run but is only reported on stderr, and the pictures are
      // still written.
      saved = false;
    }
    window.stopAction->setVisible(false);
  }
  window.QuickConvert();
  QElapsedTimer waited;
  waited.start();
  // Waits until the gauge passes 300 or the conversion ends, giving up after 20 seconds, so the
  // picture shows progress without hanging on a slow machine.
  while (window.gauge->value() < 300 && window.bConverting && waited.elapsed() < 20000) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
  saved = Save(window, folder, name + "-converting") && saved;
  // The wait below has no time limit, so the window is never destroyed while it converts.
  window.Stop();
  while (window.bConverting) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
  // Removes the output of the sample conversion.
  QFile::remove(QDir::temp().filePath("tovik-screenshot.mpg"));
  return saved;
}

// Each group starts from a fresh job filled with the VCD preset, then its type button is clicked.
// The DVD group thus also shows the switch from VCD.
bool WizardShots(const QString& folder) {
  bool saved = true;
  for (const TypeGroup& group : kTypeGroups) {
    _VID_CONTROL_BLOCK job = EmptyControlBlock();
    TOrvoVideoGroupObject sources;
    job.pSourceGroup = &sources;
    FillPresetForType(kOutputTypeVCD, &job.settings);
    TTovikVideoProperties wizard(&job);
    wizard.AddSources({kSampleSource});
    wizard.sourceList->setCurrentRow(0);
    // The preview shows frame 60 of the sample rather than the first frame.
    wizard.preview->ShowFrame(60);
    wizard.typeButtons[group.type]->click();
    wizard.outputEdit->setText(group.output);
    if (group.type == kOutputTypeWMV) wizard.profileCombo->setCurrentIndex(kSampleProfile);
    // Row 0 is the first listed compressor. A build that lists none has no such row, and the combo
    // stays empty.
    if (group.type == kOutputTypeAVI) wizard.codecCombo->setCurrentIndex(0);
    if (group.type == kOutputTypeDVD) {
      wizard.discImageBox->setChecked(true);
      wizard.discLabelEdit->setText("Holiday 2026");
    }
    // Three pages per group, named e.g. wizard-avi-page2 for page index 1.
    for (int page = 0; page < 3; ++page) {
      wizard.GoToPage(page);
      saved = Save(wizard, folder, QString("wizard-%1-page%2").arg(group.name).arg(page + 1)) && saved;
    }
    // Closed without accepting, and the job is dropped with this loop pass.
    wizard.reject();
  }
  return saved;
}

// The clip editor with three clips, two of them ticked, idle and converting them.
bool ClipEditorShots(const QString& folder, TQtSynchronizer& synchronizer) {
  TOrvoVideoGroupObject sources;
  // The editor needs an open source group; if it cannot be opened, this step yields no picture and
  // fails.
  if (!sources.Open(kSampleSource)) return false;
  _VID_CONTROL_BLOCK job = EmptyControlBlock();
  job.pSourceGroup = &sources;
  FillPresetForType(kOutputTypeVCD, &job.settings);
  const QString output = QDir::temp().filePath("tovik-screenshot-clips.mpg");
  // The output goes to a temporary file that is removed at the end.
  SetOutputFile(job.settings, output.toStdString());
  bool saved = true;
  {
    TOrvoVideoClipForm editor(job, synchronizer);
    const char* const clips[][2] = {{"00:00:10", "00:00:25"}, {"00:00:40", "00:01:05"}, {"00:01:30", "00:01:45"}};
    for (const auto& clip : clips) {
      editor.StartTimeEdit->setText(clip[0]);
      editor.EndTimeEdit->setText(clip[1]);
      // Makes three clips: 10 to 25 s, 40 to 65 s and 90 to 105 s.
      editor.CreateClipBtnClick();
    }
    editor.ClipListBox->item(0)->setCheckState(Qt::Unchecked);
    editor.ClipListBox->item(2)->setCheckState(Qt::Checked);
    editor.ClipListBox->item(4)->setCheckState(Qt::Checked);
    editor.ClipListBox->setCurrentRow(2);
    editor.JumpToTimeEdit->setText("00:00:12");
    editor.JumpToBtnClick();
    editor.StepFrames(8);  // off the white frame that starts every second
    saved = Save(editor, folder, "clip-editor");
    // Starts converting the ticked clips.
    editor.ConvertBtnClick();
    QElapsedTimer waited;
    waited.start();
    while (editor.MainGauge->value() < 300 && editor.bConverting && waited.elapsed() < 20000) {
      QApplication::processEvents();
      QThread::msleep(10);
    }
    saved = Save(editor, folder, "clip-editor-converting") && saved;
    // Clicked again while converting to stop. The loop waits until it has ended, so the editor is
    // not destroyed mid-conversion.
    editor.ConvertBtnClick();
    while (editor.bConverting) {
      QApplication::processEvents();
      QThread::msleep(10);
    }
  }
  // The output is removed after the editor is gone.
  QFile::remove(output);
  return saved;
}

// The DVD title menu's first page as the disc shows it, in PAL 4:3 and NTSC 16:9.
bool MenuShots(const QString& folder) {
  TOrvoTestClipObject clip;
  // A short test clip supplies the thumbnails; without it there is no menu picture.
  if (!clip.Open("testsrc:10") || !clip.Prepare()) return false;
  MenuPageDrawing page;
  page.title = "Family films";
  page.bPlayAll = true;
  page.bNext = true;
  // Names in several scripts and one too long for its place, to show how the menu lays out text;
  // names needs at least kMenuFilmsPerPage entries.
  const char* names[] = {"Summer at the lake", "Geburtstag — Oma 80", "夏天 2026", "Лето на даче",
                         "A very long name that does not fit under its picture", "Christmas"};
  for (int i = 0; i < kMenuFilmsPerPage; ++i) {
    MenuFilm film{names[i], {}};
    _bufferPtr<char> frame;
    int32_t stride = 0;
    // Frames 13, 53, 93, 133, ... give each film a different picture. A frame that cannot be read
    // leaves that film without a thumbnail.
    if (clip.GetFrame(static_cast<uint32_t>(i * 40 + 13), frame, stride)) {
      film.thumbnail.nWidth = clip.nWidth;
      film.thumbnail.nHeight = clip.nHeight;
      const auto* bytes = reinterpret_cast<const uint8_t*>(&frame[0]);
      // stride times height bytes: the whole frame as the clip holds it, row padding included.
      film.thumbnail.pixels.assign(bytes, bytes + static_cast<size_t>(stride) * clip.nHeight);
    }
    page.films.push_back(film);
  }
  const QString scratch = QDir::temp().filePath("tovik-screenshot-menu");
  const struct {
    const char* name;
    int shownWidth, height;
  } shapes[] = {{"dvd-menu-pal-4x3", 768, 576}, {"dvd-menu-ntsc-16x9", 854, 480}};
  bool saved = true;
  for (const auto& shape : shapes) {
    page.nShownWidth = shape.shownWidth;
    page.nShownHeight = page.nStoredHeight = shape.height;
    std::vector<MenuButtonArea> areas;
    // Only the main picture is kept. The highlight and select layers go to scratch files that are
    // deleted afterwards, and the button areas are not used.
    saved = DrawMenuPage(page, QDir(folder).filePath(QString(shape.name) + ".png").toStdString(),
                         (scratch + "-highlight.png").toStdString(), (scratch + "-select.png").toStdString(),
                         areas) &&
            saved;
  }
  QFile::remove(scratch + "-highlight.png");
  QFile::remove(scratch + "-select.png");
  return saved;
}

}  // namespace

bool WriteScreenshots(const QString& folder) {
  // Creates the folder and its parents; nothing is written when that fails.
  if (!QDir().mkpath(folder)) return false;
  SilentBackend messages;
  SetMessageBackend(&messages);
  TQtSynchronizer synchronizer;
  bool saved = true;
  for (int skin = 0; skin < kSkinCount; ++skin) saved = MainWindowShots(folder, synchronizer, skin) && saved;
  // Back to skin 0, so the other windows are drawn in the default look whatever skin ran last.
  ApplySkin(0);
  saved = WizardShots(folder) && saved;
  saved = ClipEditorShots(folder, synchronizer) && saved;
  saved = MenuShots(folder) && saved;
  // Default MP3 options, not the stored ones.
  TOrvoLameForm lame(LameOptions{});
  saved = Save(lame, folder, "audio-option") && saved;
  TAudioFormatChooser chooser;
  chooser.formats->setCurrentRow(0);
  saved = Save(chooser, folder, "select-audio-codec") && saved;
  const std::vector<tovik::VideoCompressorInfo> compressors = tovik::InstalledVideoCompressors();
  // A build without compressors skips this picture without failing.
  if (!compressors.empty()) {
    TCompressorOptionsDialog settings(compressors.front(),
                                      tovik::DefaultCompressorOptions(compressors.front().fccHandler, 1800));
    saved = Save(settings, folder, "compressor-settings") && saved;
  }
  // Unset before the local backend goes out of scope.
  SetMessageBackend(nullptr);
  return saved;
}

}  // namespace tovik::ui
