/*
 * Implements the main window, a list of conversion rows where row i of conversionList always shows
 * jobs[i]. Each row owns its source group and its compressor settings blocks. Only one conversion
 * runs at a time, tracked by bConverting. A run goes StartConversion → worker thread →
 * ConversionEnded → optionally the disc image → FinishConversion → StartNextQueued. Convert All
 * queues rows by source-group pointer and counts their outcomes for a summary. While work runs,
 * messages go through a TConversionMessages backend, and the list is saved on close and restored
 * from the job list file.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QSplitter>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <filesystem>

#include "base/aligned_alloc.h"
#include "base/output_type_codes.h"
#include "core/convert_thread.h"
#include "core/encoder.h"
#include "core/job_building.h"
#include "core/output_files.h"
#include "core/output_types.h"
#include "core/presets.h"
#include "factory/factory.h"
#include "media/multi_video_object.h"
#include "media/video_group.h"
#include "platform/messages/messages.h"
#include "ui/conversion_end_texts.h"
#include "ui/conversion_messages.h"
#include "ui/conversion_wizard.h"
#include "ui/disc_image_runner.h"
#include "ui/file_naming.h"
#include "ui/job_list_file.h"
#include "ui/program_info.h"
#include "ui/settings.h"
#include "ui/skins.h"

namespace tovik::ui {

// Negative times show as zero, and hours do not wrap. For example, 3723456 ms is 3723 s, shown as
// "01:02:03".
QString DurationText(qint64 milliseconds) {
  const qint64 seconds = std::max<qint64>(milliseconds, 0) / 1000;
  return QString::asprintf("%02lld:%02lld:%02lld", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

}  // namespace tovik::ui

namespace {

// Eight frames with spokes 45 degrees apart make one full turn. Animate cycles through them, one
// step every kAnimationMs.
constexpr int kAnimationFrames = 8;
constexpr int kAnimationMs = 500;
constexpr uint32_t kMainWindowProgressMask = 7;

// The row icons: a film reel whose bright spoke turns one step per frame.
std::vector<QIcon> MakeRowIcons() {
  std::vector<QIcon> icons;
  // Frame i lights spoke i, and frame 0 doubles as the resting icon of an idle row.
  for (int frame = 0; frame < kAnimationFrames; ++frame) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor("#3b5f8a"));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(1, 1, 14, 14);
    for (int spoke = 0; spoke < kAnimationFrames; ++spoke) {
      painter.setBrush(spoke == frame ? QColor("#ffd54a") : QColor("#c9d6e6"));
      painter.save();
      painter.translate(8, 8);
      painter.rotate(spoke * 45.0);
      painter.drawEllipse(QPointF(0, -4.5), 1.6, 1.6);
      painter.restore();
    }
    icons.emplace_back(pixmap);
  }
  return icons;
}

struct TypeItem {
  int code;
  const char* caption;
};
// The code is also the index into typeActions, which RefreshCommands uses after FindOutputType has
// accepted the row's type.
constexpr TypeItem kTypeItems[] = {
    {kOutputTypeVCD, "To VCD"},   {kOutputTypeSVCD, "To SVCD"}, {kOutputTypeDVD, "To DVD"},
    {kOutputTypeMPEG1, "To MPEG1"}, {kOutputTypeMPEG2, "To MPEG2"}, {kOutputTypeAVI, "To AVI"},
    {kOutputTypeWMV, "To WMV"},   {kOutputTypeASF, "To ASF"},
};

QString FileNameOf(const char* path) { return QFileInfo(QString::fromUtf8(path)).fileName(); }

// The compressor settings blocks belong to the row: they go when it goes or
// when a new type's preset replaces its settings.
void ReleaseCodecStates(_VID_ENC_SETTINGS& settings) {
  AlignedFree(settings.hCodecState1);
  AlignedFree(settings.hCodecState2);
  settings.hCodecState1 = nullptr;
  settings.hCodecState2 = nullptr;
}

}  // namespace

// The dialog hooks (runWizard, chooseSourceFiles, chooseSaveFile) are members, so they can be
// replaced. Their defaults remember the last folder used. BuildMenus and BuildLists use the
// actions BuildActions creates, and RefreshCommands needs every widget, so the build order
// matters.
TTovikVideoForm::TTovikVideoForm(TSynchronizer& synchronizer, QWidget* parent)
    : QMainWindow(parent),
      synchronizer_(synchronizer),
      animationTimer_(new QTimer(this)),
      discImage_(std::make_unique<TDiscImageRunner>(synchronizer)) {
  setWindowTitle(tovik::ui::kProgramTitle);
  setAcceptDrops(true);
  rowIcons_ = MakeRowIcons();
  runWizard = [](TTovikVideoProperties& wizard) { return wizard.exec(); };
  chooseSourceFiles = [](QWidget* owner) {
    const QStringList files = QFileDialog::getOpenFileNames(
        owner, "Add Video Source", tovik::ui::LastFolder(tovik::ui::kSourceFolder),
        tovik::ui::NameFiltersOf(tovik::ui::kSourceFileFilter).join(";;"));
    if (!files.isEmpty()) tovik::ui::RememberFolder(tovik::ui::kSourceFolder, files.first());
    return files;
  };
  chooseSaveFile = [](QWidget* owner, int type) {
    const QString file = QFileDialog::getSaveFileName(owner, "Choose output filename",
                                                      tovik::ui::LastFolder(tovik::ui::kOutputFolder),
                                                      tovik::ui::NameFiltersOf(tovik::ui::SaveFilterOfType(type)).join(";;"));
    if (!file.isEmpty()) tovik::ui::RememberFolder(tovik::ui::kOutputFolder, file);
    return file;
  };
  BuildActions();
  BuildMenus();
  BuildLists();
  BuildStatusBar();
  animationTimer_->setInterval(kAnimationMs);
  connect(animationTimer_, &QTimer::timeout, this, &TTovikVideoForm::Animate);
  resize(760, 520);
  RefreshIcons();
  RefreshCommands();
}

void TTovikVideoForm::RefreshIcons() {
  for (const auto& [action, icon] : actionIcons_) action->setIcon(tovik::ui::SkinIcon(icon));
}

TTovikVideoForm::~TTovikVideoForm() {
  // The worker reads the groups and calls back into this window: it ends first.
  Stop();
  WaitForConversionEnd();
  StopWatchingMessages();
  // The window owns each row's group and blocks, so they are freed only after the worker has
  // ended.
  for (_VID_CONTROL_BLOCK& job : jobs) {
    delete job.pSourceGroup;
    ReleaseCodecStates(job.settings);
  }
}

void TTovikVideoForm::BuildActions() {
  // Each action is recorded with its standard icon so RefreshIcons can redraw it under a new skin.
  const auto action = [this](const QString& text, QStyle::StandardPixmap icon, void (TTovikVideoForm::*command)()) {
    auto* created = new QAction(text, this);
    actionIcons_.emplace_back(created, icon);
    connect(created, &QAction::triggered, this, [this, command] { (this->*command)(); });
    return created;
  };
  // Built by hand because NewConversion takes an optional source list, so it does not fit the
  // member-pointer type the helper expects.
  newAction = new QAction("New ...", this);
  actionIcons_.emplace_back(newAction, QStyle::SP_FileIcon);
  connect(newAction, &QAction::triggered, this, [this] { NewConversion(); });
  deleteAction = action("Delete", QStyle::SP_TrashIcon, &TTovikVideoForm::DeleteConversion);
  propertiesAction = action("Properties ...", QStyle::SP_FileDialogDetailedView, &TTovikVideoForm::Properties);
  quickConvertAction = action("Quick Convert!", QStyle::SP_MediaPlay, &TTovikVideoForm::QuickConvert);
  stopAction = action("Stop", QStyle::SP_MediaStop, &TTovikVideoForm::Stop);
  clipConvertAction = action("Clip and Convert ...", QStyle::SP_MediaSeekForward, &TTovikVideoForm::ClipAndConvert);
  convertAllAction = action("Convert All", QStyle::SP_MediaSkipForward, &TTovikVideoForm::ConvertAll);
  changeNameAction = action("Change Output Filename", QStyle::SP_DialogSaveButton, &TTovikVideoForm::ChangeOutputFilename);
  addSourceAction = action("Add Video Source ...", QStyle::SP_DirOpenIcon, &TTovikVideoForm::AddVideoSource);
  deleteSourceAction = action("Delete Video Source ...", QStyle::SP_DialogDiscardButton, &TTovikVideoForm::DeleteVideoSource);
  typeMenu = new QMenu("Choose output Video Type", this);
  // The group makes the type entries exclusive. RefreshCommands still sets the checks itself to
  // match the selected row.
  typeGroup_ = new QActionGroup(this);
  for (const TypeItem& item : kTypeItems) {
    QAction* type = typeMenu->addAction(item.caption);
    type->setCheckable(true);
    typeGroup_->addAction(type);
    typeActions[item.code] = type;
    connect(type, &QAction::triggered, this, [this, code = item.code] { ChooseOutputType(code); });
  }
}

void TTovikVideoForm::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  QAction* wizard = file->addAction("New Conversion Wizard ...");
  connect(wizard, &QAction::triggered, this, [this] { NewConversion(); });
  file->addAction(convertAllAction);
  file->addSeparator();
  QAction* exitAction = file->addAction("Exit");
  connect(exitAction, &QAction::triggered, this, &QWidget::close);

  QMenu* option = menuBar()->addMenu("&Option");
  QAction* chooseName = option->addAction("Choose output filename");
  connect(chooseName, &QAction::triggered, this, &TTovikVideoForm::ChangeOutputFilename);
  // The Option menu entries are separate actions, so they copy the enabled state of their toolbar
  // twins whenever it changes.
  connect(changeNameAction, &QAction::changed, chooseName, [this, chooseName] {
    chooseName->setEnabled(changeNameAction->isEnabled());
  });
  option->addMenu(typeMenu);
  QAction* optionDelete = option->addAction("Delete");
  connect(optionDelete, &QAction::triggered, this, &TTovikVideoForm::DeleteConversion);
  connect(deleteAction, &QAction::changed, optionDelete, [this, optionDelete] {
    optionDelete->setEnabled(deleteAction->isEnabled());
  });
  QAction* optionProperties = option->addAction("Properties");
  connect(optionProperties, &QAction::triggered, this, &TTovikVideoForm::Properties);
  connect(propertiesAction, &QAction::changed, optionProperties, [this, optionProperties] {
    optionProperties->setEnabled(propertiesAction->isEnabled());
  });
  QMenu* skins = option->addMenu("Skin");
  auto* skinGroup = new QActionGroup(this);
  for (int index = 0; index < tovik::ui::kSkinCount; ++index) {
    QAction* skin = skins->addAction(tovik::ui::SkinName(index));
    skin->setCheckable(true);
    skin->setChecked(index == tovik::ui::AppliedSkin());
    skinGroup->addAction(skin);
    skinActions[static_cast<size_t>(index)] = skin;
    connect(skin, &QAction::triggered, this, [this, index] { ChooseSkin(index); });
  }

  QMenu* help = menuBar()->addMenu("&Help");
  helpAction = help->addAction("Help");
  connect(helpAction, &QAction::triggered, this, [] {
    const QUrl page = tovik::ui::HelpPageUrl();
    // Without a browser the user still learns where the help is.
    if (!QDesktopServices::openUrl(page))
      ShowInformation(FormatMessage("No program could be started to show the help. It is the file %s",
                                    page.toLocalFile().toUtf8().constData()),
                      "Help");
  });
  supportAction = help->addAction("Support");
  supportAction->setVisible(!QString(tovik::ui::kSupportAddress).isEmpty());
  connect(supportAction, &QAction::triggered, this, [] {
    QDesktopServices::openUrl(QUrl(QString("mailto:%1?subject=%2")
                                       .arg(tovik::ui::kSupportAddress, "I need help for Tovik Video Converter!")));
  });
  homeAction = help->addAction("Home");
  homeAction->setVisible(!QString(tovik::ui::kHomeAddress).isEmpty());
  connect(homeAction, &QAction::triggered, this, [] { QDesktopServices::openUrl(QUrl(tovik::ui::kHomeAddress)); });
  QAction* about = help->addAction("About");
  connect(about, &QAction::triggered, this, [] { ShowInformation(tovik::ui::kAboutText, "About"); });

  QToolBar* tools = addToolBar("Commands");
  tools->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  tools->setMovable(false);
  tools->addAction(newAction);
  tools->addAction(deleteAction);
  tools->addAction(propertiesAction);
  tools->addAction(quickConvertAction);
  tools->addAction(stopAction);
  tools->addAction(clipConvertAction);
  tools->addAction(convertAllAction);
}

void TTovikVideoForm::BuildLists() {
  conversionList = new QTreeWidget;
  conversionList->setRootIsDecorated(false);
  conversionList->setHeaderLabels(
      {"Output File", "Conversion Type", "Resolution", "Total Frames", "Frame Rate", "Status"});
  conversionList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  conversionList->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(conversionList, &QTreeWidget::itemSelectionChanged, this, &TTovikVideoForm::SelectionChanged);
  // Refreshing first makes the menu's enabled states match the row under the cursor as now
  // selected.
  connect(conversionList, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    RefreshCommands();
    QMenu menu(this);
    menu.addAction(newAction);
    menu.addAction(deleteAction);
    menu.addAction(propertiesAction);
    menu.addSeparator();
    menu.addAction(quickConvertAction);
    menu.addAction(stopAction);
    menu.addAction(clipConvertAction);
    menu.addSeparator();
    menu.addAction(changeNameAction);
    menu.addMenu(typeMenu);
    menu.exec(conversionList->viewport()->mapToGlobal(at));
  });

  sourceList = new QTreeWidget;
  sourceList->setRootIsDecorated(false);
  sourceList->setHeaderLabels({"Source File", "Resolution", "Frames", "Frame Rate"});
  sourceList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  sourceList->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(sourceList, &QTreeWidget::itemSelectionChanged, this, &TTovikVideoForm::RefreshCommands);
  connect(sourceList, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    RefreshCommands();
    QMenu menu(this);
    menu.addAction(addSourceAction);
    menu.addAction(deleteSourceAction);
    menu.exec(sourceList->viewport()->mapToGlobal(at));
  });

  auto* splitter = new QSplitter(Qt::Vertical);
  splitter->addWidget(conversionList);
  splitter->addWidget(sourceList);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  setCentralWidget(splitter);
}

void TTovikVideoForm::BuildStatusBar() {
  idlePanel = new QLabel("Ready");
  gauge = new QProgressBar;
  gauge->setRange(0, 100);
  gauge->setValue(0);
  gauge->setTextVisible(false);
  gauge->setMaximumWidth(220);
  statusText = new QLabel;
  timeText = new QLabel;
  statusBar()->addWidget(idlePanel);
  statusBar()->addWidget(gauge);
  statusBar()->addWidget(statusText, 1);
  statusBar()->addPermanentWidget(timeText);
}

// Appends a row and fills it from jobs at the last index, so the job must be added to jobs before
// this is called.
void TTovikVideoForm::AddRow(const _VID_CONTROL_BLOCK&) {
  auto* item = new QTreeWidgetItem(conversionList);
  item->setIcon(0, rowIcons_[0]);
  RefreshRow(conversionList->topLevelItemCount() - 1);
}

// Rows outside jobs are ignored, and the status column is left untouched. The frame count shows 0
// for a row without a group.
void TTovikVideoForm::RefreshRow(int row) {
  if (row < 0 || row >= static_cast<int>(jobs.Count())) return;
  QTreeWidgetItem* item = conversionList->topLevelItem(row);
  const _VID_CONTROL_BLOCK& job = jobs[static_cast<uint32_t>(row)];
  const _VID_ENC_SETTINGS& s = job.settings;
  const TOutputTypeInfo* type = FindOutputType(s.nOutputType);
  item->setText(0, QString::fromUtf8(s.szOutputFile));
  item->setText(1, type ? type->szListText : "");
  item->setText(2, QString::asprintf("%d x %d", s.nWidth, s.nHeight));
  item->setText(3, QString::number(job.pSourceGroup ? job.pSourceGroup->nFrameCount : 0));
  item->setText(4, QString::fromStdString(FrameRateText(s.nFrameRateIndex)));
}

// nShownJob is the row whose sources are listed; -1 leaves the list empty.
void TTovikVideoForm::RefreshSources() {
  sourceList->clear();
  if (nShownJob < 0) return;
  TOrvoVideoGroupObject* group = jobs[static_cast<uint32_t>(nShownJob)].pSourceGroup;
  for (const TOrvoVideoObject* source : group->Members) {
    auto* item = new QTreeWidgetItem(sourceList);
    item->setText(0, FileNameOf(source->Path()));
    item->setToolTip(0, QString::fromUtf8(source->Path()));
    item->setText(1, QString::asprintf("%d x %d", source->nWidth, source->nHeight));
    item->setText(2, QString::number(source->nFrameCount));
    item->setText(3, QString::asprintf("%.2f", source->dFrameRate));
  }
}

int TTovikVideoForm::SelectedRow() const {
  const QList<QTreeWidgetItem*> selected = conversionList->selectedItems();
  return selected.isEmpty() ? -1 : conversionList->indexOfTopLevelItem(selected.first());
}

void TTovikVideoForm::SelectRow(int row) {
  QTreeWidgetItem* item = conversionList->topLevelItem(row);
  if (!item) {
    conversionList->clearSelection();
    return;
  }
  conversionList->setCurrentItem(item);
  item->setSelected(true);
}

void TTovikVideoForm::SelectionChanged() {
  const int row = SelectedRow();
  if (row < 0) {
    nShownJob = -1;
    sourceList->clear();
  } else if (row != nShownJob || sourceList->topLevelItemCount() == 0) {
    nShownJob = row;
    RefreshSources();
  }
  RefreshCommands();
}

int TTovikVideoForm::RunningRow() const {
  for (uint32_t row = 0; row < jobs.Count(); ++row)
    if (jobs[row].pThread) return static_cast<int>(row);
  return -1;
}

// Enabled states are set in layers: first by whether a row is selected, then narrowed while any
// conversion runs, then narrowed again if the selected row is the running one. A later layer only
// turns actions off. Stop is the exception: it is off unless something is converting.
void TTovikVideoForm::RefreshCommands() {
  const int row = SelectedRow();
  const bool selected = row >= 0;
  for (QAction* action : {changeNameAction, propertiesAction, quickConvertAction, clipConvertAction, deleteAction})
    action->setEnabled(selected);
  typeMenu->setEnabled(selected);
  for (QAction* type : typeActions) type->setChecked(false);
  if (selected) {
    const int type = jobs[static_cast<uint32_t>(row)].settings.nOutputType;
    if (FindOutputType(type)) typeActions[static_cast<size_t>(type)]->setChecked(true);
  }
  if (bConverting) {
    clipConvertAction->setEnabled(false);
    quickConvertAction->setEnabled(false);
  }
  stopAction->setEnabled(false);
  const bool selectedRunning = selected && jobs[static_cast<uint32_t>(row)].pThread;
  if (selectedRunning) {
    for (QAction* action : {changeNameAction, propertiesAction, deleteAction, clipConvertAction, quickConvertAction})
      action->setEnabled(false);
    typeMenu->setEnabled(false);
  }
  // Stop stands in Quick Convert's place while a conversion runs.
  quickConvertAction->setVisible(!bConverting);
  stopAction->setVisible(bConverting);
  if (bConverting) stopAction->setEnabled(true);
  convertAllAction->setEnabled(!bConverting && jobs.Count() > 0);

  const bool shownRunning = nShownJob >= 0 && jobs[static_cast<uint32_t>(nShownJob)].pThread;
  addSourceAction->setEnabled(nShownJob >= 0 && !shownRunning);
  deleteSourceAction->setEnabled(nShownJob >= 0 && !shownRunning && !sourceList->selectedItems().isEmpty());
  idlePanel->setText(bConverting ? "Converting" : "Ready");
}

void TTovikVideoForm::NewConversion(const QStringList& sources) {
  auto* group = new TOrvoVideoGroupObject;
  // A new job starts from the VCD preset, which the wizard then edits in place.
  _VID_CONTROL_BLOCK job = EmptyControlBlock();
  job.pSourceGroup = group;
  FillPresetForType(kOutputTypeVCD, &job.settings);
  int result = QDialog::Rejected;
  {
    TTovikVideoProperties wizard(&job, this);
    wizard.chooseSourceFiles = chooseSourceFiles;
    if (!sources.isEmpty()) wizard.AddSources(sources);
    result = runWizard(wizard);
  }
  // On cancel, nothing else owns the group or the blocks, so they are freed here.
  if (result != QDialog::Accepted) {
    delete group;
    ReleaseCodecStates(job.settings);
    RefreshCommands();
    return;
  }
  // The copy in jobs now owns the group and the blocks.
  jobs.Add(job);
  AddRow(job);
  SelectRow(static_cast<int>(jobs.Count()) - 1);
  RefreshCommands();
  if (AskOkCancel("Do you want to convert it now?", "Confirm")) ClipAndConvert();
}

void TTovikVideoForm::DeleteConversion() {
  const int row = SelectedRow();
  // A running row can't be deleted, because its thread still uses the group and the settings.
  if (row < 0 || jobs[static_cast<uint32_t>(row)].pThread) return;
  _VID_CONTROL_BLOCK& job = jobs[static_cast<uint32_t>(row)];
  // The queue holds group pointers, not row numbers, so removing this one keeps the queued rows
  // right after rows shift.
  std::erase(queue_, static_cast<const void*>(job.pSourceGroup));
  delete job.pSourceGroup;
  ReleaseCodecStates(job.settings);
  jobs.Remove(static_cast<uint32_t>(row));
  // Shown-row index follows the shift: deleting row 2 while row 4 is shown makes it row 3.
  if (nShownJob == row) nShownJob = -1;
  if (nShownJob > row) --nShownJob;
  delete conversionList->takeTopLevelItem(row);
  SelectionChanged();
}

void TTovikVideoForm::Properties() {
  const int row = SelectedRow();
  if (row < 0 || jobs[static_cast<uint32_t>(row)].pThread) return;
  int result = QDialog::Rejected;
  {
    TTovikVideoProperties wizard(&jobs[static_cast<uint32_t>(row)], this);
    wizard.chooseSourceFiles = chooseSourceFiles;
    result = runWizard(wizard);
  }
  if (result != QDialog::Accepted) return;
  RefreshRow(row);
  RefreshSources();
  RefreshCommands();
}

void TTovikVideoForm::QuickConvert() {
  if (bConverting) return;
  const int row = SelectedRow();
  if (row < 0) return;
  StartConversion(row);
}

// Returns false when nothing started. In that case the row's status or a box says why, and batch
// counters are bumped where that applies.
bool TTovikVideoForm::StartConversion(int row) {
  _VID_CONTROL_BLOCK& job = jobs[static_cast<uint32_t>(row)];
  if (!job.pSourceGroup || job.pSourceGroup->Members.Empty()) {
    // A batch goes on unattended: the row's status says it instead.
    if (batch_)
      FailRowBeforeWork(row, "no video source");
    else
      ShowInformation("No video source was added,Please choose video source first.", "Information");
    return false;
  }
  // Fitted as the command line and the clip editor fit it: the picture keeps
  // its shape whichever button starts the work.
  tovik::FitGroupToSettings(*job.pSourceGroup, job.settings);
  // Else the first frame would fail with no reason given.
  if (const std::string problem = tovik::DeinterlacerProblem(*job.pSourceGroup); !problem.empty()) {
    if (!batch_) ShowError(problem + ".");
    FailRowBeforeWork(row, QString::fromStdString(problem));
    return false;
  }
  // ClaimOutputForBatch may set the prompt flag to 1 for this run, so the stored value is kept to
  // be put back after the thread takes its copy.
  const int32_t askBefore = job.settings.bNoOverwritePrompt;
  if (batch_ && !ClaimOutputForBatch(row)) return false;
  bConverting = true;
  stopRequested_ = false;
  // Installed before the thread exists, so messages raised from the start of the run are
  // collected.
  WatchMessages();
  job.nProgressMask = kMainWindowProgressMask;
  job.OnProgress = {&TTovikVideoForm::OnProgress, this};
  job.pOwner = this;
  job.pThread = new TOrvoConvertThread(
      &job, synchronizer_, [this](TOrvoConvertThread& thread) { ConversionEnded(thread); }, &CreateEncoder);
  // The thread has its copy: the answer to the batch's question was for this run only.
  job.settings.bNoOverwritePrompt = askBefore;
  job.nAnimFrame = 0;
  // OnProgress starts the clock on its first call, because elapsed time counts from the first
  // reported progress.
  timing_ = false;
  started_ = std::time(nullptr);
  SetRowStatus(row, "Converting 0 %");
  statusText->clear();
  timeText->clear();
  animationTimer_->start();
  gauge->setTextVisible(true);
  RefreshCommands();
  return true;
}

// Settles in advance, without blocking the batch on per-row prompts, whether the existing output
// may be replaced. Yes or No applies to this row only. "Yes to All" or "No to All" is stored in
// batchOverwrite_ and answers every later row without a box. For example, YesToAll on row 1 lets
// row 3 go straight to ClaimOutputFiles.
bool TTovikVideoForm::ClaimOutputForBatch(int row) {
  _VID_ENC_SETTINGS& settings = jobs[static_cast<uint32_t>(row)].settings;
  // A row that asks no question before overwriting needs no claim.
  if (settings.bNoOverwritePrompt) return true;
  const std::vector<std::string> existing = tovik::ExistingOutputFiles(settings);
  if (existing.empty()) return true;
  // Not a question to ask, and a box would hold the batch.
  for (const std::string& name : existing) {
    std::error_code error;
    if (!std::filesystem::is_directory(name, error)) continue;
    FailRowBeforeWork(row, "the output is a folder");
    return false;
  }
  BatchAnswer answer = batchOverwrite_.value_or(BatchAnswer::No);
  if (!batchOverwrite_) {
    const char* format = existing.size() == 1 ? "%s already exists\nOverwrite ?" : "%s already exist\nOverwrite ?";
    answer = AskYesNoForAll(FormatMessage(format, tovik::JoinNames(existing).c_str()), "Select Output");
    if (answer == BatchAnswer::YesToAll || answer == BatchAnswer::NoToAll) batchOverwrite_ = answer;
  }
  if (answer == BatchAnswer::No || answer == BatchAnswer::NoToAll) {
    SetRowStatus(row, "Skipped: the file exists");
    ++batchSkipped_;
    return false;
  }
  // Asked already: the claim only removes stale later volumes, and the engines ask nothing more.
  settings.bNoOverwritePrompt = 1;
  if (tovik::ClaimOutputFiles(settings).result == tovik::ClaimResult::Accepted) return true;
  // The flag goes back to 0 so a failed claim does not leave the row set to overwrite without
  // asking.
  settings.bNoOverwritePrompt = 0;
  FailRowBeforeWork(row, "the old files could not be replaced");
  return false;
}

void TTovikVideoForm::FailRowBeforeWork(int row, const QString& reason) {
  SetRowStatus(row, "Failed: " + reason);
  // Outside a batch, a failed start is only shown in the row.
  if (batch_) ++batchFailed_;
}

// A static callback, because the job stores it with the window pointer as its first argument.
void TTovikVideoForm::OnProgress(void* window, _VID_CONTROL_BLOCK*, int32_t current, int32_t total) {
  auto* form = static_cast<TTovikVideoForm*>(window);
  // The range is at least 1: a 0..0 range would turn the gauge into a busy bar.
  form->gauge->setRange(0, std::max(total, 1));
  form->gauge->setValue(std::clamp(current, 0, std::max(total, 1)));
  form->statusText->setText(QString::asprintf("Converted frames: %d total frames: %d", current, total));
  // Example: 250 of 1000 frames gives "Converting 25 %".
  if (total > 0) form->SetRowStatus(form->RunningRow(), QString::asprintf("Converting %d %%", current * 100 / total));
  if (!form->timing_) {
    form->elapsed_.start();
    form->timing_ = true;
  }
  const qint64 spent = form->elapsed_.elapsed();
  QString times = "Elapsed " + tovik::ui::DurationText(spent);
  // The rest is estimated from the pace so far. After 60000 ms at frame 250 of 1000, 60000 × 750 /
  // 250 = 180000 ms, shown as "00:03:00".
  if (current > 0 && total > current)
    times += ", remaining " + tovik::ui::DurationText(spent * (total - current) / current);
  form->timeText->setText(times);
}

void TTovikVideoForm::ConversionEnded(TOrvoConvertThread& thread) {
  animationTimer_->stop();
  bool result = false;
  // Every row that has a thread is reset, not only the one that ended. Its group is remembered so
  // FinishConversion finds its row by identity.
  for (uint32_t row = 0; row < jobs.Count(); ++row) {
    _VID_CONTROL_BLOCK& job = jobs[row];
    if (!job.pThread) continue;
    if (job.pThread == &thread) {
      result = thread.bResult != 0;
      finishingGroup_ = job.pSourceGroup;
    }
    job.pThread = nullptr;
    job.OnProgress = {};
    job.pOwner = nullptr;
    job.nAnimFrame = 0;
    conversionList->topLevelItem(static_cast<int>(row))->setIcon(0, rowIcons_[0]);
  }
  // Outcomes are checked in order: stop, failure, source ended early, disc image, success. A
  // stopped run is never reported as failed or done.
  if (stopRequested_) {
    // A stopped conversion wrote a playable file, but not the whole one: no success text.
    FinishConversion(false, thread.nFramesWritten == 0 ? "Stopped: nothing written" : "Stopped: partial",
                     tovik::ui::StoppedText(thread));
    return;
  }
  if (!result) {
    // The first error the message backend collected gives the row a reason; without one the status
    // is plain "Failed".
    const std::string reason = conversionMessages_ ? conversionMessages_->FirstError() : std::string();
    FinishConversion(false, reason.empty() ? "Failed" : "Failed: " + QString::fromStdString(reason),
                     "Video converting failed.");
    return;
  }
  if (thread.nSourceEndedAt >= 0) {
    const QString ended = tovik::ui::SourceEndedText(thread);
    ShowWarning(ended.toStdString());
    FinishConversion(false,
                     QString::asprintf("Done: the source ended at frame %d of %d", thread.nSourceEndedAt,
                                       thread.nFramesToConvert),
                     ended);
    return;
  }
  // The disc image step ends in DiscImageEnded, which calls FinishConversion. Until then
  // bConverting stays true.
  if (TDiscImageRunner::Wanted(thread.job.settings)) {
    statusText->setText("Making the disc image...");
    SetRowStatus(RowOfGroup(finishingGroup_), "Making the disc image");
    gauge->setRange(0, 0);  // busy: the tools tell nothing of their progress
    discImage_->Start(thread.job.settings, thread.nFramesWritten, started_,
                      [this](bool made, const std::vector<std::string>& images) { DiscImageEnded(made, images); });
    return;
  }
  FinishConversion(true, "Done", "Video Converting has successfully completed.");
}

// The disc image can be made, stopped or failed; in the failed case the video itself was still
// converted.
void TTovikVideoForm::DiscImageEnded(bool made, const std::vector<std::string>& images) {
  QStringList names;
  for (const std::string& image : images) names << QFileInfo(QString::fromStdString(image)).fileName();
  if (made)
    FinishConversion(true, "Done", "Video Converting has successfully completed. Disc image: " + names.join(", "));
  else if (stopRequested_)
    FinishConversion(false, "Stopped: no disc image", "The disc image was not made.");
  else
    FinishConversion(false, "Failed: the disc image could not be made",
                     "Video Converting has successfully completed. The disc image could not be made.");
}

void TTovikVideoForm::FinishConversion(bool succeeded, const QString& rowStatus, const QString& text) {
  StopWatchingMessages();
  SetRowStatus(RowOfGroup(finishingGroup_), rowStatus);
  finishingGroup_ = nullptr;
  // The outcome is counted from the status prefix. The counters also move outside a batch, but
  // ConvertAll resets them and only EndBatch reports them.
  if (rowStatus.startsWith("Done"))
    ++batchDone_;
  else if (rowStatus.startsWith("Stopped"))
    ++batchStopped_;
  else
    ++batchFailed_;
  gauge->setRange(0, 100);
  gauge->setValue(0);
  gauge->setTextVisible(false);
  statusText->setText(text);
  timeText->setText(succeeded && timing_ ? "Took " + tovik::ui::DurationText(elapsed_.elapsed()) : "");
  bConverting = false;
  RefreshCommands();
  // If a queued row starts, this call ends early, so the batch summary and desktop notice wait for
  // the last row.
  StartNextQueued();
  if (bConverting) return;
  EndBatch();
  // The user is notified only when the window is in the background.
  if (!isActiveWindow()) NotifyDesktop(succeeded);
}

void TTovikVideoForm::EndBatch() {
  if (!batch_) return;
  batch_ = false;
  QString summary = QString::asprintf("%d done, %d failed", batchDone_, batchFailed_);
  if (batchStopped_ > 0) summary += QString::asprintf(", %d stopped", batchStopped_);
  if (batchSkipped_ > 0) summary += QString::asprintf(", %d skipped", batchSkipped_);
  statusText->setText(summary);
  timeText->clear();
}

void TTovikVideoForm::SetRowStatus(int row, const QString& status) {
  if (QTreeWidgetItem* item = row >= 0 ? conversionList->topLevelItem(row) : nullptr)
    item->setText(tovik::ui::kStatusColumn, status);
}

int TTovikVideoForm::RowOfGroup(const void* group) const {
  for (uint32_t row = 0; row < jobs.Count(); ++row)
    if (jobs[row].pSourceGroup == group) return static_cast<int>(row);
  return -1;
}

void TTovikVideoForm::WatchMessages() {
  messagesBefore_ = MessageBackendInEffect();
  conversionMessages_ = std::make_unique<TConversionMessages>(*messagesBefore_, batch_);
  SetMessageBackend(conversionMessages_.get());
}

void TTovikVideoForm::StopWatchingMessages() {
  if (!conversionMessages_) return;
  SetMessageBackend(messagesBefore_);
  conversionMessages_.reset();
  messagesBefore_ = nullptr;
}

// The taskbar alert is always raised. notify-send runs only when it is installed and the platform
// is not offscreen, and its text names the current row's output file.
void TTovikVideoForm::NotifyDesktop(bool succeeded) {
  QApplication::alert(this);
  const QString notifier = QStandardPaths::findExecutable("notify-send");
  if (notifier.isEmpty() || QGuiApplication::platformName() == "offscreen") return;
  const QTreeWidgetItem* row = conversionList->currentItem();
  QProcess::startDetached(notifier, {"--app-name=Tovik Video Converter", "--icon=tovik",
                                     succeeded ? "Video Converting has successfully completed." : "Video converting ended.",
                                     row ? row->text(0) : QString()});
}

// Each running row has its own frame counter, wrapping from 7 back to 0.
void TTovikVideoForm::Animate() {
  for (uint32_t row = 0; row < jobs.Count(); ++row) {
    _VID_CONTROL_BLOCK& job = jobs[row];
    if (!job.pThread) continue;
    conversionList->topLevelItem(static_cast<int>(row))->setIcon(0, rowIcons_[static_cast<size_t>(job.nAnimFrame)]);
    job.nAnimFrame = (job.nAnimFrame + 1) % kAnimationFrames;
  }
}

// Every row is queued in list order by its group pointer. The counters and the stored overwrite
// answer are reset so a new batch asks again.
void TTovikVideoForm::ConvertAll() {
  if (bConverting || jobs.Empty()) return;
  queue_.clear();
  for (uint32_t row = 0; row < jobs.Count(); ++row) {
    queue_.push_back(jobs[row].pSourceGroup);
    SetRowStatus(static_cast<int>(row), "Waiting");
  }
  batch_ = true;
  batchDone_ = batchFailed_ = batchStopped_ = batchSkipped_ = 0;
  batchOverwrite_.reset();
  StartNextQueued();
  // No row could start: the batch is over at once.
  if (!bConverting) EndBatch();
}

// This loops because StartConversion can fail at once (no source, a refused output). It keeps
// taking rows until one starts or the queue is empty. A group whose row has since been deleted
// matches no row and is dropped.
void TTovikVideoForm::StartNextQueued() {
  while (!bConverting && !queue_.empty()) {
    const void* next = queue_.front();
    queue_.erase(queue_.begin());
    for (uint32_t row = 0; row < jobs.Count(); ++row) {
      if (jobs[row].pSourceGroup != next) continue;
      SelectRow(static_cast<int>(row));
      StartConversion(static_cast<int>(row));
      break;
    }
  }
}

void TTovikVideoForm::ClipAndConvert() {
  if (bConverting) return;
  const int row = SelectedRow();
  if (row < 0) return;
  _VID_CONTROL_BLOCK& job = jobs[static_cast<uint32_t>(row)];
  if (!job.pSourceGroup || job.pSourceGroup->Members.Empty()) {
    ShowInformation("No video source was added,Please choose video source first.", "Information");
    return;
  }
  // If a clip editor hook is set, it takes over the job and only the row is redrawn. Without one
  // the row is converted at once.
  if (openClipEditor) {
    openClipEditor(job);
    RefreshRow(row);
    return;
  }
  StartConversion(row);
}

// Stop only asks the work to end. The result still arrives through ConversionEnded. Rows that were
// queued but not started are marked and counted as stopped.
void TTovikVideoForm::Stop() {
  if (!bConverting) return;
  stopRequested_ = true;
  for (const void* group : queue_) {
    SetRowStatus(RowOfGroup(group), "Stopped: not started");
    ++batchStopped_;
  }
  queue_.clear();
  for (_VID_CONTROL_BLOCK& job : jobs)
    if (job.pThread) job.pThread->RequestStop();
  discImage_->Stop();
}

// This works on the shown row, not on the selection; the two differ only briefly.
void TTovikVideoForm::ChangeOutputFilename() {
  if (nShownJob < 0 || jobs[static_cast<uint32_t>(nShownJob)].pThread) return;
  _VID_CONTROL_BLOCK& job = jobs[static_cast<uint32_t>(nShownJob)];
  const QString file = tovik::ui::WithTypeExtension(chooseSaveFile(this, job.settings.nOutputType),
                                                    job.settings.nOutputType);
  // An empty result, as from a cancelled dialog, leaves the name unchanged.
  if (file.isEmpty()) return;
  SetOutputFile(job.settings, file.toStdString());
  RefreshRow(nShownJob);
}

void TTovikVideoForm::ChooseOutputType(int type) {
  const int row = SelectedRow();
  if (row >= 0 && !jobs[static_cast<uint32_t>(row)].pThread) {
    _VID_ENC_SETTINGS& settings = jobs[static_cast<uint32_t>(row)].settings;
    // Choosing the row's current type keeps its settings. Another type drops the blocks before the
    // new preset replaces the settings.
    if (settings.nOutputType != type) {
      ReleaseCodecStates(settings);
      ChangeOutputType(&settings, type);
    }
    RefreshRow(row);
  }
  // Called even without a change so the checked type entry matches the row again.
  RefreshCommands();
}

void TTovikVideoForm::AddVideoSource() {
  if (nShownJob < 0 || jobs[static_cast<uint32_t>(nShownJob)].pThread) return;
  TOrvoVideoGroupObject* group = jobs[static_cast<uint32_t>(nShownJob)].pSourceGroup;
  // Files are opened one by one, so one failure is reported and the rest are still added.
  for (const QString& file : chooseSourceFiles(this)) {
    const QByteArray path = file.toUtf8();
    if (!group->Open(path.constData()))
      ShowError(FormatMessage("Can't open '%s' or unknown video format!", path.constData()));
  }
  RefreshRow(nShownJob);
  RefreshSources();
  RefreshCommands();
}

void TTovikVideoForm::DeleteVideoSource() {
  if (nShownJob < 0 || jobs[static_cast<uint32_t>(nShownJob)].pThread) return;
  const QList<QTreeWidgetItem*> selected = sourceList->selectedItems();
  if (selected.isEmpty()) return;
  // Only the first selected source is removed; the group's frame count is then recomputed for the
  // row.
  const int position = sourceList->indexOfTopLevelItem(selected.first());
  TOrvoVideoGroupObject* group = jobs[static_cast<uint32_t>(nShownJob)].pSourceGroup;
  group->RemoveMember(static_cast<uint32_t>(position));
  group->UpdateFrameCount();
  RefreshRow(nShownJob);
  RefreshSources();
  RefreshCommands();
}

void TTovikVideoForm::ChooseSkin(int index) {
  tovik::ui::ApplySkin(index);
  tovik::ui::WriteSkinIndex(index);
  RefreshIcons();
  if (index >= 0 && index < tovik::ui::kSkinCount) skinActions[static_cast<size_t>(index)]->setChecked(true);
}

void TTovikVideoForm::SaveJobList() {
  std::vector<tovik::ui::SavedJob> saved;
  for (uint32_t row = 0; row < jobs.Count(); ++row) {
    const _VID_CONTROL_BLOCK& job = jobs[row];
    tovik::ui::SavedJob entry;
    // The copy shares the row's block pointers. WriteJobList only reads them, so the row keeps
    // ownership.
    entry.settings = job.settings;
    if (job.pSourceGroup)
      for (TOrvoVideoObject* source : job.pSourceGroup->Members) {
        const auto* stream = dynamic_cast<const TOrvoMultiVideoObject*>(source);
        // The flip flag exists only on TOrvoMultiVideoObject sources, and every other source is
        // saved unflipped.
        entry.sources.push_back({QString::fromUtf8(source->Path()), stream && stream->bFlip});
      }
    entry.status = conversionList->topLevelItem(static_cast<int>(row))->text(tovik::ui::kStatusColumn);
    saved.push_back(entry);
  }
  QString reason;
  if (!tovik::ui::WriteJobList(tovik::ui::JobListPath(), saved, reason))
    ShowWarning(FormatMessage("The conversion list could not be saved to %s: %s",
                              tovik::ui::JobListPath().toUtf8().constData(), reason.toUtf8().constData()));
}

void TTovikVideoForm::RestoreJobList() {
  const QString path = tovik::ui::JobListPath();
  tovik::ui::JobListContents contents = tovik::ui::ReadJobList(path);
  // An unreadable file is moved aside so the next save does not overwrite it, and the list starts
  // empty. A missing file just gives no jobs.
  if (contents.state == tovik::ui::JobListState::Unreadable) {
    const QString aside = tovik::ui::SetJobListAside(path);
    ShowWarning(FormatMessage("The saved conversion list %s could not be read: %s. %s The list starts empty.",
                              path.toUtf8().constData(), contents.reason.toUtf8().constData(),
                              aside.isEmpty() ? "It could not be set aside either."
                                              : ("It was set aside as " + aside + ".").toUtf8().constData()));
    return;
  }
  QStringList missing;
  for (tovik::ui::SavedJob& entry : contents.jobs) {
    _VID_CONTROL_BLOCK job = EmptyControlBlock();
    job.pSourceGroup = new TOrvoVideoGroupObject;
    // The row takes over the blocks ReadJobList allocated, and frees them when it is deleted or
    // the window is destroyed.
    job.settings = entry.settings;
    for (const tovik::ui::SavedSource& source : entry.sources) {
      if (!job.pSourceGroup->Open(source.path.toUtf8().constData())) {
        missing << source.path;
        continue;
      }
      // The member just opened is the last one, so its flip is set from the saved value.
      if (auto* stream = dynamic_cast<TOrvoMultiVideoObject*>(
              job.pSourceGroup->Members[job.pSourceGroup->Members.Count() - 1]))
        stream->bFlip = source.flip ? 1 : 0;
    }
    // A job is kept even if none of its sources opened, so its settings are not lost.
    jobs.Add(job);
    AddRow(job);
    // The status is set after AddRow because RefreshRow does not fill that column.
    SetRowStatus(static_cast<int>(jobs.Count()) - 1, entry.status);
  }
  if (!missing.isEmpty())
    ShowWarning(FormatMessage("These sources of the saved conversions could not be opened and were left out:\n%s",
                              missing.join("\n").toUtf8().constData()));
  RefreshCommands();
}

void TTovikVideoForm::closeEvent(QCloseEvent* event) {
  if (!bConverting) {
    SaveJobList();
    event->accept();
    return;
  }
  const int row = RunningRow();
  const TOrvoConvertThread* thread = row >= 0 ? jobs[static_cast<uint32_t>(row)].pThread : nullptr;
  const TOrvoVidEncObject* encoder = thread ? thread->job.pEncoder : nullptr;
  // The disc tools can be ended at once, like a worker's conversion.
  if (!discImage_->Running() && (!encoder || !encoder->bOwnThread)) {
    ShowInformation("Video converting doesn't complete.Please stop first!", "Information");
    event->ignore();
    return;
  }
  if (!AskOkCancel("Video converting doesn't complete. Do you really want to exit?", "QUERY")) {
    event->ignore();
    return;
  }
  Stop();
  // The encoder closes its file properly before the window goes.
  WaitForConversionEnd();
  SaveJobList();
  event->accept();
}

// Pumps the event loop so the calls that end the conversion can run on this thread, and returns
// once bConverting is false.
void TTovikVideoForm::WaitForConversionEnd() {
  while (bConverting) {
    QApplication::processEvents(QEventLoop::AllEvents);
    QThread::msleep(10);
  }
}

void TTovikVideoForm::dragEnterEvent(QDragEnterEvent* event) {
  // Any drag with URLs is accepted here; dropEvent keeps only local files.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TTovikVideoForm::dropEvent(QDropEvent* event) {
  QStringList files;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  if (files.isEmpty()) return;
  event->acceptProposedAction();
  // The wizard is modal: open it after the drop has finished.
  QTimer::singleShot(0, this, [this, files] { NewConversion(files); });
}
