#include "ui/clip_editor.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/clip_merge.h"
#include "core/convert_thread.h"
#include "core/encoder.h"
#include "core/job_building.h"
#include "core/output_types.h"
#include "factory/factory.h"
#include "media/video_group.h"
#include "platform/messages/messages.h"
#include "ui/clip_gauge.h"
#include "ui/conversion_end_texts.h"
#include "ui/disc_image_runner.h"
#include "ui/clip_times.h"
#include "ui/frame_view.h"
#include "ui/program_info.h"
#include "ui/source_preview.h"

using tovik::ui::FormatHMS;

namespace {

constexpr int kSliderEnd = 500;
constexpr uint32_t kEditorProgressMask = 15;
// hh:mm:ss with an optional first hour digit; blanks show as spaces.
constexpr const char* kTimeMask = "09:99:99; ";

QLineEdit* MakeTimeEdit() {
  auto* edit = new QLineEdit;
  edit->setInputMask(kTimeMask);
  edit->setText("00:00:00");
  edit->setMaxLength(8);
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance("00:00:00") + 16);
  return edit;
}

// The list text of a member: its file name without the folders.
QString MemberName(const TOrvoVideoObject& member) {
  const QString path = QString::fromUtf8(member.Path());
  return path.mid(path.lastIndexOf('/') + 1);
}

}  // namespace

TOrvoVideoClipForm::TOrvoVideoClipForm(const _VID_CONTROL_BLOCK& block, TSynchronizer& synchronizer,
                                       QWidget* mainWindow)
    : job(block),
      synchronizer_(synchronizer),
      mainWindow_(mainWindow),
      discImage_(std::make_unique<TDiscImageRunner>(synchronizer)) {
  setWindowTitle(tovik::ui::kProgramTitle);
  setWindowModality(Qt::ApplicationModal);
  if (TOrvoVideoGroupObject* group = job.pSourceGroup) {
    // Frames at the output's size and rate, as the conversion will read them.
    tovik::FitGroupToSettings(*group, job.settings);
    frames_ = group->nFrameCount;
  }
  const double rate = FrameRateOfIndex(job.settings.nFrameRateIndex);
  if (rate > 0) fps_ = rate;
  BuildForm();
  if (job.pSourceGroup) frame_.EnsureSize(std::max(job.pSourceGroup->nWidth * job.pSourceGroup->nHeight * 4, 0));
  if (frame_.Data()) std::fill_n(frame_.Data(), frame_.Count(), 0);
  BuildClipList();
  ShowFrame(CurrentFrame());
  resize(589, 501);
}

TOrvoVideoClipForm::~TOrvoVideoClipForm() {
  // The worker reads the group and calls back into this window: it ends first.
  if (pThread) pThread->RequestStop();
  discImage_->Stop();
  while (bConverting) {
    QApplication::processEvents(QEventLoop::AllEvents);
    QThread::msleep(10);
  }
  if (mainWindow_) mainWindow_->show();
}

void TOrvoVideoClipForm::BuildForm() {
  VideoShow = new TFrameView;
  VideoShow->setMinimumSize(160, 120);
  VideoShow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

  ClipListGroup = new QGroupBox("Clip List");
  ClipListBox = new QListWidget;
  ClipListBox->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* listLayout = new QVBoxLayout(ClipListGroup);
  listLayout->setContentsMargins(4, 4, 4, 4);
  listLayout->addWidget(ClipListBox);
  ClipListGroup->setFixedWidth(190);
  ClipPopupMenu = new QMenu(this);
  Jumpto1 = ClipPopupMenu->addAction("Jump to");
  Delete1 = ClipPopupMenu->addAction("Delete");

  TrackBar1 = new QSlider(Qt::Horizontal);
  TrackBar1->setRange(0, kSliderEnd);
  GaugePanel = new TOurSkinPanel;
  GaugePanel->setFixedHeight(16);

  PrevBtn = new QPushButton("Prev");
  NextBtn = new QPushButton("Next");
  ConvertBtn = new QPushButton("Convert !");
  JumpToBtn = new QPushButton("Jump to");
  JumpToTimeEdit = MakeTimeEdit();
  TotalTimeLabel = new QLabel;
  CreateClipBtn = new QPushButton("Create new clip");
  StartTimeEdit = MakeTimeEdit();
  EndTimeEdit = MakeTimeEdit();
  SetFromBtn = new QToolButton;
  SetFromBtn->setText("set From");
  SetFromBtn->setToolTip("The clip starts at the current position");
  SetToBtn = new QToolButton;
  SetToBtn->setText("set to");
  SetToBtn->setToolTip("The clip ends at the current position");
  DelClipBtn = new QPushButton("Delete clip ");
  MainHideCheckBox = new QCheckBox("Hide Main Window");

  auto* positionRow = new QHBoxLayout;
  positionRow->addWidget(PrevBtn);
  positionRow->addWidget(NextBtn);
  positionRow->addWidget(ConvertBtn);
  positionRow->addWidget(MainHideCheckBox);
  positionRow->addStretch(1);
  positionRow->addWidget(JumpToBtn);
  positionRow->addWidget(JumpToTimeEdit);
  positionRow->addWidget(TotalTimeLabel);
  auto* clipRow = new QHBoxLayout;
  clipRow->addWidget(CreateClipBtn);
  clipRow->addWidget(new QLabel("From"));
  clipRow->addWidget(StartTimeEdit);
  clipRow->addWidget(SetFromBtn);
  clipRow->addWidget(new QLabel("to"));
  clipRow->addWidget(EndTimeEdit);
  clipRow->addWidget(SetToBtn);
  clipRow->addWidget(DelClipBtn);
  clipRow->addStretch(1);

  auto* statusBar = new QStatusBar;
  statusBar->setSizeGripEnabled(false);
  TotalStatusPanel = new QLabel;
  TotalStatusPanel->setMinimumWidth(200);
  MainGauge = new QProgressBar;
  MainGauge->setRange(0, 100);
  MainGauge->setValue(0);
  MainGauge->setTextVisible(false);
  MainGauge->setFixedWidth(150);
  CapacityText = new QLabel;
  statusBar->addWidget(TotalStatusPanel);
  statusBar->addWidget(MainGauge);
  statusBar->addWidget(CapacityText, 1);

  auto* top = new QHBoxLayout;
  top->addWidget(VideoShow, 1);
  top->addWidget(ClipListGroup);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 0);
  layout->addLayout(top, 1);
  layout->addWidget(TrackBar1);
  layout->addWidget(GaugePanel);
  layout->addLayout(positionRow);
  layout->addLayout(clipRow);
  layout->addWidget(statusBar);

  // Buttons do not take Return: it would press "Convert !" from a time edit.
  for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(false);

  connect(TrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
  connect(PrevBtn, &QPushButton::clicked, this, [this] { PrevBtnClick(); });
  connect(NextBtn, &QPushButton::clicked, this, [this] { NextBtnClick(); });
  connect(ConvertBtn, &QPushButton::clicked, this, [this] { ConvertBtnClick(); });
  connect(JumpToBtn, &QPushButton::clicked, this, [this] { JumpToBtnClick(); });
  connect(JumpToTimeEdit, &QLineEdit::textEdited, this, [this] { timeFrame_ = -1; });
  connect(JumpToTimeEdit, &QLineEdit::returnPressed, this, [this] { JumpToBtnClick(); });
  connect(CreateClipBtn, &QPushButton::clicked, this, [this] { CreateClipBtnClick(); });
  connect(SetFromBtn, &QToolButton::clicked, this, [this] { SetFromClick(); });
  connect(SetToBtn, &QToolButton::clicked, this, [this] { SetToClick(); });
  connect(DelClipBtn, &QPushButton::clicked, this, [this] { DelClipBtnClick(); });
  connect(MainHideCheckBox, &QCheckBox::clicked, this, [this] { MainHideCheckBoxClick(); });
  connect(ClipListBox, &QListWidget::itemChanged, this, [this] { ClipListBoxClickCheck(); });
  connect(ClipListBox, &QListWidget::currentRowChanged, this, [this] {
    UpdateControls();
    ShowClipStatus();
  });
  connect(ClipListBox, &QListWidget::itemDoubleClicked, this, [this] { ClipListBoxDblClick(); });
  connect(ClipListBox, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    ClipPopupMenuPopup();
    ClipPopupMenu->exec(ClipListBox->viewport()->mapToGlobal(at));
  });
  connect(Jumpto1, &QAction::triggered, this, [this] { ClipListBoxDblClick(); });
  connect(Delete1, &QAction::triggered, this, [this] { DelClipBtnClick(); });

  // The position keys work wherever they do not edit text or move in the list or the menu.
  installEventFilter(this);
  for (QWidget* child : findChildren<QWidget*>())
    if (!qobject_cast<QLineEdit*>(child) && !qobject_cast<QMenu*>(child) && child != ClipListBox &&
        child != ClipListBox->viewport())
      child->installEventFilter(this);
}

int64_t TOrvoVideoClipForm::CurrentFrame() {
  if (frames_ <= 0) return 0;
  if (timeFrame_ >= 0 && JumpToTimeEdit->text() == timeText_) return timeFrame_;
  int64_t frame = tovik::ui::FirstFrameOfSecond(tovik::ui::SecondsOfHMS(JumpToTimeEdit->text()), fps_);
  if (frame >= frames_) {
    ShowTime(frames_ - 1);
    return frames_ - 1;
  }
  timeFrame_ = frame;
  timeText_ = JumpToTimeEdit->text();
  return frame;
}

void TOrvoVideoClipForm::ShowTime(int64_t frame) {
  frame = std::clamp<int64_t>(frame, 0, std::max<int64_t>(frames_ - 1, 0));
  JumpToTimeEdit->setText(FormatHMS(tovik::ui::SecondOfFrame(frame, fps_)));
  timeFrame_ = frame;
  timeText_ = JumpToTimeEdit->text();
}

void TOrvoVideoClipForm::ShowFrame(int64_t frame) {
  TOrvoVideoGroupObject* group = job.pSourceGroup;
  if (!group || frame < 0 || frame >= frames_) return;
  int32_t stride = 0;
  if (!group->GetFrame(static_cast<uint32_t>(frame), frame_, stride) || !frame_.Data() ||
      frame_.Count() < static_cast<int64_t>(stride) * group->nHeight)
    return;
  VideoShow->SetImage(tovik::ui::ImageOfFrame(frame_.Data(), group->nWidth, group->nHeight, stride));
  shownFrame_ = frame;
}

void TOrvoVideoClipForm::BuildClipList() {
  {
    const QSignalBlocker quiet(TrackBar1);
    TrackBar1->setRange(0, kSliderEnd);
    TrackBar1->setValue(0);
  }
  TotalTimeLabel->setText(QString("/ %1").arg(FormatHMS(tovik::ui::SecondOfFrame(frames_, fps_))));
  Clips.Clear();
  _CLIP_INFO all{};
  all.nStartFrame = 0;
  all.nEndFrame = static_cast<uint32_t>(std::max<int64_t>(frames_, 0));
  all.bSelected = 1;
  SetClipName(all, "Convert All");
  Clips.Add(all);
  if (TOrvoVideoGroupObject* group = job.pSourceGroup) {
    int64_t start = 0;
    for (const TOrvoVideoObject* member : group->Members) {
      const int64_t length = group->MemberFrames(*member);
      _CLIP_INFO clip{};
      clip.nStartFrame = static_cast<uint32_t>(start);
      clip.nEndFrame = static_cast<uint32_t>(start + length);
      // A name too long for the record keeps its first part.
      const QByteArray name = MemberName(*member).toUtf8().left(static_cast<int>(kClipNameChars) - 1);
      SetClipName(clip, name.toStdString());
      Clips.Add(clip);
      start += length;
    }
  }
  FillClipListBox();
  GaugePanel->SetClips(&Clips, frames_);
  UpdateControls();
}

void TOrvoVideoClipForm::FillClipListBox() {
  const QSignalBlocker quiet(ClipListBox);
  ClipListBox->clear();
  for (const _CLIP_INFO& clip : Clips) {
    auto* item = new QListWidgetItem(QString::fromUtf8(clip.szName), ClipListBox);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(clip.bSelected ? Qt::Checked : Qt::Unchecked);
  }
  ClipListBox->setCurrentRow(-1);
}

void TOrvoVideoClipForm::UpdateControls() {
  QWidget* const editing[] = {PrevBtn,   NextBtn,       JumpToBtn,   CreateClipBtn, DelClipBtn, JumpToTimeEdit,
                              TrackBar1, StartTimeEdit, EndTimeEdit, ClipListBox,   SetFromBtn, SetToBtn};
  for (QWidget* control : editing) control->setEnabled(!bConverting);
  ConvertBtn->setEnabled(true);
  if (bConverting) return;
  const int64_t frame = CurrentFrame();
  PrevBtn->setEnabled(frame != 0);
  NextBtn->setEnabled(frame != frames_ - 1);
  DelClipBtn->setEnabled(ClipListBox->currentRow() > 0);
}

void TOrvoVideoClipForm::ShowClipStatus() {
  const int row = ClipListBox->currentRow();
  if (row < 0 || row >= static_cast<int>(Clips.Count())) {
    TotalStatusPanel->clear();
    return;
  }
  const _CLIP_INFO& clip = Clips[static_cast<uint32_t>(row)];
  TotalStatusPanel->setText("Clip: From " + FormatHMS(tovik::ui::SecondOfFrame(clip.nStartFrame, fps_)) + " to " +
                            FormatHMS(tovik::ui::SecondOfFrame(clip.nEndFrame, fps_)));
}

void TOrvoVideoClipForm::MoveSlider(int64_t frame) {
  bSyncing = true;
  TrackBar1->setValue(frames_ > 0 ? static_cast<int>(frame * kSliderEnd / frames_) : 0);
  bSyncing = false;
}

void TOrvoVideoClipForm::TrackBar1Change() {
  if (bSyncing || bConverting) return;
  bSyncing = true;
  ShowTime(frames_ * TrackBar1->value() / kSliderEnd);
  ShowFrame(CurrentFrame());
  bSyncing = false;
  UpdateControls();
}

void TOrvoVideoClipForm::JumpToBtnClick() {
  const int64_t frame = CurrentFrame();
  MoveSlider(frame);
  ShowFrame(frame);
  UpdateControls();
}

void TOrvoVideoClipForm::SetPositionSeconds(int64_t seconds) {
  JumpToTimeEdit->setText(FormatHMS(std::max<int64_t>(seconds, 0)));
  timeFrame_ = -1;
}

void TOrvoVideoClipForm::PrevBtnClick() {
  const int64_t seconds = tovik::ui::SecondsOfHMS(JumpToTimeEdit->text());
  if (seconds == 0) return;
  SetPositionSeconds(seconds - 1);
  JumpToBtnClick();
}

void TOrvoVideoClipForm::NextBtnClick() {
  SetPositionSeconds(tovik::ui::SecondsOfHMS(JumpToTimeEdit->text()) + 1);
  JumpToBtnClick();
}

void TOrvoVideoClipForm::GoToFrame(int64_t frame) {
  ShowTime(frame);
  JumpToBtnClick();
}

void TOrvoVideoClipForm::StepFrames(int64_t frames) {
  if (bConverting || frames_ <= 0) return;
  GoToFrame(std::clamp<int64_t>(CurrentFrame() + frames, 0, frames_ - 1));
}

bool TOrvoVideoClipForm::StepKey(int key) {
  const auto second = static_cast<int64_t>(fps_ + 0.5);
  switch (key) {
    case Qt::Key_Left: StepFrames(-1); return true;
    case Qt::Key_Right: StepFrames(1); return true;
    case Qt::Key_PageUp: StepFrames(-second); return true;
    case Qt::Key_PageDown: StepFrames(second); return true;
    default: return false;
  }
}

bool TOrvoVideoClipForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier)
      if (StepKey(key->key())) return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TOrvoVideoClipForm::SetFromClick() {
  StartTimeEdit->setText(FormatHMS(tovik::ui::SecondsOfHMS(JumpToTimeEdit->text())));
}

void TOrvoVideoClipForm::SetToClick() {
  EndTimeEdit->setText(FormatHMS(tovik::ui::SecondsOfHMS(JumpToTimeEdit->text())));
}

void TOrvoVideoClipForm::CreateClipBtnClick() {
  const int64_t s1 = tovik::ui::SecondsOfHMS(StartTimeEdit->text());
  const int64_t s2 = tovik::ui::SecondsOfHMS(EndTimeEdit->text());
  if (s2 < s1) {
    ShowError("Ending time of clip is earlier than beginning time of clip!", "ERROR");
    return;
  }
  const int64_t start = tovik::ui::FramesBeforeSecond(s1, fps_);
  const int64_t end = tovik::ui::FramesBeforeSecond(s2, fps_);
  if (end > frames_) {
    ShowError("Ending time is larger than total video play time!", "ERROR");
    return;
  }
  _CLIP_INFO clip{};
  clip.nStartFrame = static_cast<uint32_t>(start);
  clip.nEndFrame = static_cast<uint32_t>(end);
  clip.bSelected = 0;
  SetClipName(clip, (FormatHMS(s1) + " - " + FormatHMS(s2)).toStdString());
  Clips.Add(clip);
  FillClipListBox();
  UpdateControls();
  ShowClipStatus();
}

void TOrvoVideoClipForm::DelClipBtnClick() {
  const int row = ClipListBox->currentRow();
  if (row < 0) return;
  if (row == 0) {
    ShowError("Can't delete 'convert all' item!", "ERROR");
    return;
  }
  Clips.Remove(static_cast<uint32_t>(row));
  {
    const QSignalBlocker quiet(ClipListBox);
    delete ClipListBox->takeItem(row);
    ClipListBox->setCurrentRow(-1);
  }
  GaugePanel->update();
  UpdateControls();
  ShowClipStatus();
}

void TOrvoVideoClipForm::ClipListBoxClickCheck() {
  for (int row = 0; row < ClipListBox->count() && row < static_cast<int>(Clips.Count()); ++row)
    Clips[static_cast<uint32_t>(row)].bSelected = ClipListBox->item(row)->checkState() == Qt::Checked ? 1 : 0;
  GaugePanel->update();
}

void TOrvoVideoClipForm::ClipListBoxDblClick() {
  const int row = ClipListBox->currentRow();
  if (row < 0 || row >= static_cast<int>(Clips.Count())) return;
  ShowTime(Clips[static_cast<uint32_t>(row)].nStartFrame);
  JumpToBtnClick();
}

void TOrvoVideoClipForm::ClipPopupMenuPopup() {
  const int row = ClipListBox->currentRow();
  Jumpto1->setEnabled(row >= 0);
  Delete1->setEnabled(row > 0);
}

void TOrvoVideoClipForm::MainHideCheckBoxClick() {
  const bool hide = MainHideCheckBox->isChecked();
  if (mainWindow_) mainWindow_->setVisible(!hide);
  if (!hide) {
    show();
    raise();
    activateWindow();
  }
}

void TOrvoVideoClipForm::ConvertBtnClick() {
  if (bConverting) {
    stopRequested_ = true;
    if (pThread) pThread->RequestStop();
    discImage_->Stop();
    return;
  }
  // Else the first frame would fail with no reason given.
  if (const std::string problem = job.pSourceGroup ? tovik::DeinterlacerProblem(*job.pSourceGroup) : std::string();
      !problem.empty()) {
    ShowError(problem + ".");
    return;
  }
  TOrvoVidEncObject* encoder = CreateEncoder(job.settings.nOutputType);
  if (!encoder) {
    ShowError("Unknown converting format!", "ERROR");
    return;
  }
  if (!Clips.Empty() && !Clips[0].bSelected) {
    _Array<_CLIP_INFO> merged = MergeSelectedClips(Clips);
    if (merged.Empty()) {
      ShowError("No clip was selected!", "ERROR");
      delete encoder;
      return;
    }
    encoder->clips = merged;
  }
  job.nProgressMask = kEditorProgressMask;
  job.OnProgress = {&TOrvoVideoClipForm::OnConvertProgress, this};
  job.pOwner = this;
  job.pEncoder = encoder;
  stopRequested_ = false;
  started_ = std::time(nullptr);
  CapacityText->clear();
  MainGauge->setTextVisible(true);
  bConverting = true;
  pThread = new TOrvoConvertThread(&job, synchronizer_, [this](TOrvoConvertThread& thread) { ConversionEnded(thread); });
  UpdateControls();
  ConvertBtn->setText("Stop");
}

void TOrvoVideoClipForm::OnConvertProgress(void* editor, _VID_CONTROL_BLOCK*, int32_t done, int32_t total) {
  auto* form = static_cast<TOrvoVideoClipForm*>(editor);
  form->MainGauge->setRange(0, std::max(total, 1));
  form->MainGauge->setValue(std::clamp(done, 0, std::max(total, 1)));
  form->CapacityText->setText(QString::asprintf("Converted frames: %d total frames: %d", done, total));
  TOrvoVidEncObject* encoder = form->job.pEncoder;
  const int64_t frame = encoder && !encoder->clips.Empty() ? encoder->MapFrame(static_cast<uint32_t>(done)) : done;
  // The worker waits inside this call: the group may be read here.
  form->ShowTime(frame);
  const int64_t shown = form->CurrentFrame();
  form->MoveSlider(shown);
  form->ShowFrame(shown);
}

void TOrvoVideoClipForm::ConversionEnded(TOrvoConvertThread& thread) {
  MainGauge->setValue(0);
  MainGauge->setTextVisible(false);
  job.OnProgress = {};
  job.pOwner = nullptr;
  delete job.pEncoder;
  job.pEncoder = nullptr;
  pThread = nullptr;
  // What the command line and the main window say of the same end.
  if (stopRequested_) {
    FinishConversion(tovik::ui::StoppedText(thread));
    return;
  }
  if (!thread.bResult) {
    FinishConversion("Video converting failed.");
    return;
  }
  if (thread.nSourceEndedAt >= 0) {
    const QString ended = tovik::ui::SourceEndedText(thread);
    ShowWarning(ended.toStdString());
    FinishConversion(ended);
    return;
  }
  if (TDiscImageRunner::Wanted(job.settings)) {
    CapacityText->setText("Making the disc image...");
    MainGauge->setRange(0, 0);  // busy: the tools tell nothing of their progress
    discImage_->Start(job.settings, thread.nFramesWritten, started_,
                      [this](bool made, const std::vector<std::string>& images) { DiscImageEnded(made, images); });
    return;
  }
  FinishConversion("Video Converting has successfully completed.");
}

void TOrvoVideoClipForm::DiscImageEnded(bool made, const std::vector<std::string>& images) {
  QStringList names;
  for (const std::string& image : images) names << QString::fromStdString(image).section('/', -1);
  if (made)
    FinishConversion("Video Converting has successfully completed. Disc image: " + names.join(", "));
  else if (stopRequested_)
    FinishConversion("The disc image was not made.");
  else
    FinishConversion("Video Converting has successfully completed. The disc image could not be made.");
}

void TOrvoVideoClipForm::FinishConversion(const QString& text) {
  MainGauge->setRange(0, 100);
  MainGauge->setValue(0);
  CapacityText->setText(text);
  bConverting = false;
  UpdateControls();
  ConvertBtn->setText("Convert !");
}

bool TOrvoVideoClipForm::MayClose() {
  if (!bConverting) return true;
  const TOrvoVidEncObject* encoder = job.pEncoder;
  // The disc tools can be ended at once, like a worker's conversion.
  if (!discImage_->Running() && (!encoder || !encoder->bOwnThread)) {
    ShowInformation("Video converting doesn't complete.Please stop first!", "Information");
    return false;
  }
  if (!AskOkCancel("Video converting doesn't complete. Do you really want to exit?", "QUERY")) return false;
  ConvertBtnClick();
  // The encoder closes its file properly before the editor goes.
  while (bConverting) {
    QApplication::processEvents(QEventLoop::AllEvents);
    QThread::msleep(10);
  }
  return true;
}

void TOrvoVideoClipForm::closeEvent(QCloseEvent* event) {
  if (!MayClose()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TOrvoVideoClipForm::reject() {
  if (MayClose()) QDialog::reject();
}
