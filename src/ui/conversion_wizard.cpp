/*
 * A three-page wizard that edits one job's source group and its encoding settings. The constructor
 * builds the source, encoding and output pages, loads them from the job and shows the first; Back
 * and Next move between pages, and Next and Finish are enabled only once a source is listed. While
 * the wizard is open, listed_ holds the sources: the group's own members, and files opened here,
 * which the wizard deletes unless accept puts them into the group. Members removed are only parked
 * in `removed`, so Cancel leaves the group as it was. accept checks the choices, rebuilds the
 * settings from the type's preset plus the controls, and fits the group to them.
 */
#include "ui/conversion_wizard.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/output_type_codes.h"
#include "core/disc_fill.h"
#include "core/disc_image_step.h"
#include "core/job_building.h"
#include "core/output_types.h"
#include "core/presets.h"
#include "media/multi_video_object.h"
#include "media/video_group.h"
#include "platform/disctools/child_process.h"
#include "platform/messages/messages.h"
#include "ui/file_naming.h"
#include "ui/lame_options_dialog.h"
#include "ui/ok_cancel_row.h"
#include "ui/settings.h"
#include "ui/source_preview.h"

namespace tovik::ui {

// Splits the length into whole seconds and hundredths: 1000 frames at 30 fps is 33.33 s, shown as
// 00:00:33.33; a frame rate of zero or less shows zero time.
QStringList SourceLines(const TOrvoVideoObject& source) {
  const double rate = source.dFrameRate;
  const double seconds = rate > 0 ? static_cast<double>(source.nFrameCount) / rate : 0.0;
  const auto whole = static_cast<int64_t>(std::floor(seconds));
  const int hundredths = static_cast<int>(std::floor((seconds - static_cast<double>(whole)) * 100.0));
  // Two digits for the hundredths, so that 5 hundredths does not read as half a second.
  return {QString::asprintf("Resoluation: %d x %d", source.nWidth, source.nHeight),
          QString::asprintf("Frame Rate:  %.2f", rate),
          QString::asprintf("Total Frame: %lld", static_cast<long long>(source.nFrameCount)),
          QString::asprintf("Total Time:  %02lld:%02lld:%02lld.%02d", static_cast<long long>(whole / 3600),
                            static_cast<long long>(whole % 3600 / 60), static_cast<long long>(whole % 60),
                            hundredths)};
}

}  // namespace tovik::ui

namespace {

// A name shown in a label keeps its start and end: a long one (a file name
// has no spaces to wrap at) would otherwise widen the wizard past the screen.
QString ElideMiddle(const QString& name, qsizetype most = 60) {
  // Example: a 100-character name with most 60 keeps 29 characters on each side of one ellipsis,
  // 59 in all.
  if (name.size() <= most) return name;
  const qsizetype kept = (most - 1) / 2;
  return name.left(kept) + QChar(0x2026) + name.right(kept);
}

constexpr const char* kPageCaptions[] = {"Video Converter Wizard - Choose Video Source",
                                         "Video Converter Wizard - Encoding options",
                                         "Video Converter Wizard - Outputting options"};
// Index of the output page; GoToPage ignores any page beyond it or below 0.
constexpr int kLastPage = 2;
// Only the first kMaxListedCompressors compressors found are offered.
constexpr int kMaxListedCompressors = 50;
// AVI audio modes; each value is also the row of that mode in aviAudioCombo, and is stored as the
// mode as it stands.
constexpr int kAviAudioDisable = 0;
constexpr int kAviAudioWav = 1;
constexpr int kAviAudioLame = 2;
constexpr int kAviAudioAcm = 3;

// Type buttons in the order they are shown.
struct TypeButton {
  int code;
  const char* caption;
};
// Each button's id in the button group is its output-type code, so checkedId yields the type
// directly.
constexpr TypeButton kTypeButtons[] = {
    {kOutputTypeVCD, "VCD"}, {kOutputTypeSVCD, "SVCD"}, {kOutputTypeMPEG1, "MPEG-1"},
    {kOutputTypeMPEG2, "MPEG-2"}, {kOutputTypeDVD, "DVD"}, {kOutputTypeAVI, "AVI (DivX,etc)"},
    {kOutputTypeWMV, "WMV"}, {kOutputTypeASF, "ASF"},
};

QSpinBox* SpinEdit(int minimum, int maximum) {
  auto* edit = new QSpinBox;
  edit->setRange(minimum, maximum);
  return edit;
}

bool IsWindowsMediaType(int type) { return type == kOutputTypeWMV || type == kOutputTypeASF; }

QStringList DefaultSourceFiles(QWidget* owner) {
  const QStringList files = QFileDialog::getOpenFileNames(
      owner, "Add Video Source", tovik::ui::LastFolder(tovik::ui::kSourceFolder),
      tovik::ui::NameFiltersOf(tovik::ui::kSourceFileFilter).join(";;"));
  // The folder of the first chosen file is remembered for the next time this dialog opens.
  if (!files.isEmpty()) tovik::ui::RememberFolder(tovik::ui::kSourceFolder, files.first());
  return files;
}

QString DefaultOutputFile(QWidget* owner, int type) {
  // A type with no entry, including -1 when no type is checked, gets a catch-all filter.
  const TOutputTypeInfo* info = FindOutputType(type);
  const QString file = QFileDialog::getSaveFileName(
      owner, "Output File", tovik::ui::LastFolder(tovik::ui::kOutputFolder),
      tovik::ui::NameFiltersOf(info ? info->szFilter : "All files|*.*").join(";;"));
  if (!file.isEmpty()) tovik::ui::RememberFolder(tovik::ui::kOutputFolder, file);
  return file;
}

}  // namespace

TTovikVideoProperties::TTovikVideoProperties(_VID_CONTROL_BLOCK* job, QWidget* parent)
    : QDialog(parent), pJob(job), pGroup(job->pSourceGroup) {
  // The wait cursor covers building the pages and listing the compressors in LoadControls, and is
  // restored at the end.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The file choosers and the modal runner start as the real dialogs; they are plain members and
  // may be replaced before use.
  chooseSourceFiles = &DefaultSourceFiles;
  chooseOutputFile = &DefaultOutputFile;
  runDialog = [](QDialog& dialog) { return dialog.exec(); };

  pages = new QStackedWidget;
  pages->addWidget(BuildSourcePage());
  pages->addWidget(BuildEncodingPage());
  pages->addWidget(BuildOutputPage());
  backButton = new QPushButton("< &Back");
  nextButton = new QPushButton("&Next >");
  finishButton = new QPushButton("&Finish");
  cancelButton = new QPushButton("&Cancel");
  // Back and Next may ask for a page outside the range; GoToPage ignores it.
  connect(backButton, &QPushButton::clicked, this, [this] { GoToPage(pages->currentIndex() - 1); });
  connect(nextButton, &QPushButton::clicked, this, [this] { GoToPage(pages->currentIndex() + 1); });
  connect(finishButton, &QPushButton::clicked, this, &TTovikVideoProperties::accept);
  connect(cancelButton, &QPushButton::clicked, this, &TTovikVideoProperties::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  for (QPushButton* button : {backButton, nextButton, finishButton, cancelButton}) {
    // With auto-default off, none of these buttons takes over Enter when it has the focus.
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages, 1);
  layout->addLayout(buttons);

  // Controls are loaded before the first page is shown, so the navigation state sees the loaded
  // sources.
  LoadControls();
  GoToPage(0);
  QApplication::restoreOverrideCursor();
}

TTovikVideoProperties::~TTovikVideoProperties() {
  // Only sources the wizard opened and that never joined the group are deleted; members belong to
  // the group. After accept or reject listed_ is empty and nothing is deleted here.
  for (TOrvoVideoObject* source : listed_)
    if (!SourceIsInGroup(source)) delete source;
}

QWidget* TTovikVideoProperties::BuildSourcePage() {
  auto* page = new QWidget;
  sourceList = new QListWidget;
  addSourceButton = new QPushButton("Add Video Source");
  removeSourceButton = new QPushButton("Remove Video Source");
  invertBox = new QCheckBox("Invert Video");
  fieldOrderCombo = new QComboBox;
  // In the order of base/field_order.h.
  fieldOrderCombo->addItems({"As the source says", "Progressive", "Top field first", "Bottom field first"});
  preview = new TSourcePreview;
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel("Choose Video Source"));
  left->addWidget(sourceList, 1);
  auto* sourceButtons = new QHBoxLayout;
  sourceButtons->addWidget(addSourceButton);
  sourceButtons->addWidget(removeSourceButton);
  left->addLayout(sourceButtons);
  // One label per line SourceLines gives; ShowSelectedSource fills them and blanks the rest.
  for (QLabel*& line : sourceLines) {
    line = new QLabel;
    left->addWidget(line);
  }
  left->addWidget(invertBox);
  auto* fieldOrderRow = new QHBoxLayout;
  fieldOrderRow->addWidget(new QLabel("Field order:"));
  fieldOrderRow->addWidget(fieldOrderCombo, 1);
  left->addLayout(fieldOrderRow);
  auto* layout = new QHBoxLayout(page);
  layout->addLayout(left, 1);
  layout->addWidget(preview, 0, Qt::AlignTop);

  connect(addSourceButton, &QPushButton::clicked, this, [this] {
    // A null hook makes the Add button do nothing.
    if (chooseSourceFiles) AddSources(chooseSourceFiles(this));
  });
  connect(removeSourceButton, &QPushButton::clicked, this, &TTovikVideoProperties::RemoveSelectedSource);
  connect(sourceList, &QListWidget::currentRowChanged, this, [this] { ShowSelectedSource(); });
  connect(invertBox, &QCheckBox::clicked, this, [this](bool on) {
    const int row = sourceList->currentRow();
    if (row < 0) return;
    // Only a multi-stream source carries the flip flag; the preview then redraws the frame it
    // shows, or frame 0 before any was drawn, so the change is seen at once.
    if (auto* stream = dynamic_cast<TOrvoMultiVideoObject*>(listed_[row])) stream->bFlip = on ? 1 : 0;
    preview->ShowFrame(std::max<int64_t>(preview->ShownFrame(), 0));
  });
  return page;
}

QWidget* TTovikVideoProperties::BuildEncodingPage() {
  auto* page = new QWidget;
  auto* types = new QGroupBox("Output video type");
  auto* typeLayout = new QGridLayout(types);
  typeGroup_ = new QButtonGroup(this);
  int position = 0;
  for (const TypeButton& type : kTypeButtons) {
    auto* button = new QRadioButton(type.caption);
    // typeButtons is indexed by the output-type code, the same code LoadControls uses to check a
    // button.
    typeButtons[type.code] = button;
    typeGroup_->addButton(button, type.code);
    // Four buttons per row: the eight types fill two rows.
    typeLayout->addWidget(button, position / 4, position % 4);
    ++position;
  }
  connect(typeGroup_, &QButtonGroup::idClicked, this, &TTovikVideoProperties::ChangeType);

  widthEdit = SpinEdit(16, 4096);
  heightEdit = SpinEdit(16, 4096);
  frameRateCombo = new QComboBox;
  // Frame rate and audio bit rate indices count from 1 in the settings while combo rows count from
  // 0, hence the -1 when loading and the +1 when writing.
  for (int index = 1; index <= kFrameRateIndexCount; ++index)
    frameRateCombo->addItem(QString::fromStdString(FrameRateText(index)));
  palButton = new QPushButton("Set PAL Default");
  ntscButton = new QPushButton("Set NTSC Default");
  auto* picture = new QGridLayout;
  picture->addWidget(new QLabel("Video resoluation:"), 0, 0);
  auto* size = new QHBoxLayout;
  size->addWidget(widthEdit);
  size->addWidget(new QLabel("x"));
  size->addWidget(heightEdit);
  picture->addLayout(size, 0, 1);
  picture->addWidget(new QLabel("Frame rate:"), 1, 0);
  picture->addWidget(frameRateCombo, 1, 1);
  picture->addWidget(palButton, 0, 2);
  picture->addWidget(ntscButton, 1, 2);
  connect(palButton, &QPushButton::clicked, this, [this] { ApplyStandard(true); });
  connect(ntscButton, &QPushButton::clicked, this, [this] { ApplyStandard(false); });

  mpegGroup = new QGroupBox("MPEG");
  videoBitrateEdit = SpinEdit(0, 100000);
  videoBitrateEdit->setSuffix(" kbit/s");
  audioBitrateCombo = new QComboBox;
  for (int index = 1; index <= kAudioBitrateIndexCount; ++index)
    audioBitrateCombo->addItem(QString::number(AudioBitrateOfIndex(index)));
  qualityCombo = new QComboBox;
  qualityCombo->addItems({"Normal (Fast)", "Good", "High (Slow)", "Very High"});
  mpegPassesCombo = new QComboBox;
  mpegPassesCombo->addItems({"One", "Two (Slower, Better)"});
  shapeCombo = new QComboBox;
  shapeCombo->addItems({"4:3", "16:9"});
  restoreButton = new QPushButton("Restore");
  auto* mpeg = new QFormLayout(mpegGroup);
  mpeg->addRow("Video Bit rate:", videoBitrateEdit);
  mpeg->addRow("Audio Bit rate:", audioBitrateCombo);
  mpeg->addRow("Quality:", qualityCombo);
  mpeg->addRow("Passes:", mpegPassesCombo);
  mpeg->addRow("Display shape:", shapeCombo);
  mpeg->addRow(restoreButton);
  // Restore applies the PAL size and frame rate again, as Set PAL Default does.
  connect(restoreButton, &QPushButton::clicked, this, [this] { ApplyStandard(true); });

  aviGroup = new QGroupBox("AVI");
  codecCombo = new QComboBox;
  pass1Button = new QPushButton("Pass 1 Settings");
  pass2Button = new QPushButton("Pass 2 Settings");
  enableVideoBox = new QCheckBox("Enable Video");
  secondPassBox = new QCheckBox("Enable 2nd");
  aviAudioCombo = new QComboBox;
  aviAudioCombo->addItems({"Disable", "Store to WAV", "Use Lame", "Use ACM"});
  audioButton = new QPushButton("Audio");
  auto* avi = new QGridLayout(aviGroup);
  avi->addWidget(new QLabel("Video Codec:"), 0, 0);
  avi->addWidget(codecCombo, 0, 1, 1, 2);
  avi->addWidget(enableVideoBox, 1, 0);
  avi->addWidget(pass1Button, 1, 1);
  avi->addWidget(pass2Button, 1, 2);
  avi->addWidget(secondPassBox, 2, 0);
  avi->addWidget(aviAudioCombo, 2, 1);
  avi->addWidget(audioButton, 2, 2);
  connect(pass1Button, &QPushButton::clicked, this, [this] { ConfigureCompressor(1); });
  connect(pass2Button, &QPushButton::clicked, this, [this] { ConfigureCompressor(2); });
  connect(secondPassBox, &QCheckBox::toggled, this, [this] { UpdateAviControls(); });
  connect(aviAudioCombo, &QComboBox::currentIndexChanged, this, [this] { UpdateAviControls(); });
  connect(audioButton, &QPushButton::clicked, this, &TTovikVideoProperties::ChooseAudio);

  wmvGroup = new QGroupBox("Windows Media");
  profileCombo = new QComboBox;
  auto* wmv = new QFormLayout(wmvGroup);
  wmv->addRow("Output Quality:", profileCombo);
  connect(profileCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
    // A profile with a frame size sets the width and height, but only while a Windows Media type
    // is checked; a profile without one leaves them.
    const QSize frame = tovik::ui::OutputProfileFrame(index);
    if (!IsWindowsMediaType(CheckedType()) || frame.isEmpty()) return;
    widthEdit->setValue(frame.width());
    heightEdit->setValue(frame.height());
  });

  auto* groups = new QGridLayout;
  groups->addWidget(mpegGroup, 0, 0, 2, 1);
  groups->addWidget(aviGroup, 0, 1);
  groups->addWidget(wmvGroup, 1, 1);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(types);
  layout->addLayout(picture);
  layout->addLayout(groups);
  layout->addStretch();
  return page;
}

QWidget* TTovikVideoProperties::BuildOutputPage() {
  auto* page = new QWidget;
  outputEdit = new QLineEdit;
  browseButton = new QPushButton("...");
  auto* file = new QHBoxLayout;
  file->addWidget(outputEdit, 1);
  file->addWidget(browseButton);
  volumeGroup = new QGroupBox("Volume");
  volumeCombo = new QComboBox;
  for (int mode = 0; mode <= kVolumeModeCustom; ++mode) volumeCombo->addItem(VolumeModeText(mode));
  volumeSizeEdit = SpinEdit(1, 1000000);
  volumeSizeEdit->setSuffix(" MB");
  auto* volume = new QFormLayout(volumeGroup);
  volume->addRow(volumeCombo);
  volume->addRow("Customize Size:", volumeSizeEdit);
  discImageBox = new QCheckBox("Make a disc image");
  discLabelEdit = new QLineEdit;
  discLabelEdit->setMaxLength(static_cast<int>(kDiscLabelChars) - 1);
  // The characters a DVD volume label may hold; letters become capitals on the disc.
  discLabelEdit->setValidator(new QRegularExpressionValidator(QRegularExpression("[A-Za-z0-9_ ]*"), discLabelEdit));
  discImageHint = new QLabel;
  discImageHint->setWordWrap(true);
  fitCombo = new QComboBox;
  fitCombo->setEditable(true);  // a size in MB may be typed in
  // The first item means no fitting; FitToDiscRate compares the current text with it.
  fitCombo->addItems({"No", "dvd5", "dvd9", "cd700", "cd800"});
  auto* discImage = new QFormLayout;
  discImage->addRow(discImageBox);
  discImage->addRow("Volume label:", discLabelEdit);
  discImage->addRow("Fit to disc:", fitCombo);
  discImage->addRow(discImageHint);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(new QLabel("Output file:"));
  layout->addLayout(file);
  layout->addWidget(volumeGroup);
  layout->addLayout(discImage);
  layout->addStretch();
  connect(discImageBox, &QCheckBox::toggled, this, [this] { UpdateDiscImageControls(); });
  // The hint names the image after the output file, so it is redrawn on every edit.
  connect(outputEdit, &QLineEdit::textChanged, this, [this] { UpdateDiscImageControls(); });

  // Finish needs a non-empty output name, so navigation is rechecked on every edit.
  connect(outputEdit, &QLineEdit::textChanged, this, [this] { UpdateNavigation(); });
  connect(browseButton, &QPushButton::clicked, this, [this] {
    if (!chooseOutputFile) return;
    // The chosen name gets the checked type's extension; an empty result, as from a cancelled
    // dialog, leaves the edit unchanged.
    const QString file = tovik::ui::WithTypeExtension(chooseOutputFile(this, CheckedType()), CheckedType());
    if (!file.isEmpty()) outputEdit->setText(file);
  });
  connect(volumeCombo, &QComboBox::currentIndexChanged, this,
          [this](int mode) { volumeSizeEdit->setEnabled(volumeGroup->isEnabled() && mode == kVolumeModeCustom); });
  return page;
}

void TTovikVideoProperties::LoadControls() {
  // The group's members are listed as pointers the wizard borrows; the group keeps owning them.
  for (TOrvoVideoObject* member : pGroup->Members) {
    listed_.push_back(member);
    sourceList->addItem(QString::fromUtf8(member->Path()));
  }
  const _VID_ENC_SETTINGS& s = pJob->settings;
  // Compressors are listed for the frame size the job has when the wizard opens.
  codecs_ = tovik::ui::ListCompressors(s.nWidth, s.nHeight);
  if (codecs_.size() > kMaxListedCompressors) codecs_.resize(kMaxListedCompressors);
  for (const auto& codec : codecs_) codecCombo->addItem(codec.description);
  // Nothing is selected unless a description matches the stored codec name, ignoring case; with
  // several matches the last one stays. accept refuses AVI with no codec selected.
  codecCombo->setCurrentIndex(-1);
  for (size_t i = 0; i < codecs_.size(); ++i)
    if (codecs_[i].description.compare(QString::fromUtf8(s.szVideoCodecName), Qt::CaseInsensitive) == 0)
      codecCombo->setCurrentIndex(static_cast<int>(i));
  for (const QString& profile : tovik::ui::ListOutputProfiles()) profileCombo->addItem(profile);

  // An unknown stored type leaves every type button unchecked, so CheckedType returns -1.
  if (FindOutputType(s.nOutputType)) typeButtons[s.nOutputType]->setChecked(true);
  widthEdit->setValue(s.nWidth);
  heightEdit->setValue(s.nHeight);
  frameRateCombo->setCurrentIndex(s.nFrameRateIndex - 1);
  // A stored field order outside the four rows is clamped into them.
  fieldOrderCombo->setCurrentIndex(std::clamp(s.nFieldOrder, 0, 3));
  videoBitrateEdit->setValue(s.nVideoBitrate);
  audioBitrateCombo->setCurrentIndex(s.nAudioBitrateIndex - 1);
  qualityCombo->setCurrentIndex(s.nSearchRangeStep);
  enableVideoBox->setChecked(s.bVideoEnabled != 0);
  secondPassBox->setChecked(s.bSecondPass != 0);
  // One stored flag sets both the AVI second-pass box and the MPEG passes combo; WriteControls
  // reads back whichever belongs to the type.
  mpegPassesCombo->setCurrentIndex(s.bSecondPass != 0 ? 1 : 0);
  shapeCombo->setCurrentIndex(s.nAspectCode == tovik::kAspectCode16x9 ? 1 : 0);
  aviAudioCombo->setCurrentIndex(s.nAviAudioMode);
  // A stored profile index beyond the listed profiles selects none.
  profileCombo->setCurrentIndex(s.nWmvProfileIndex < profileCombo->count() ? s.nWmvProfileIndex : -1);
  outputEdit->setText(QString::fromUtf8(s.szOutputFile));
  volumeCombo->setCurrentIndex(s.nVolumeMode);
  volumeSizeEdit->setValue(s.nVolumeSizeMB);
  discImageBox->setChecked(s.bDiscImage != 0);
  discLabelEdit->setText(QString::fromUtf8(s.szDiscLabel));
  // Enabling comes after every value is loaded, so the enabled states follow the loaded type,
  // codec mode and volume mode.
  EnableGroupsForType(s.nOutputType);
  UpdateNavigation();
}

// -1 while no type button is checked.
int TTovikVideoProperties::CheckedType() const { return typeGroup_->checkedId(); }

void TTovikVideoProperties::EnableGroupsForType(int type) {
  const bool mpeg = IsMPEGOutputType(type);
  aviGroup->setEnabled(type == kOutputTypeAVI);
  // Volume splitting applies to the MPEG types and AVI; the display shape only to MPEG-2.
  volumeGroup->setEnabled(mpeg || type == kOutputTypeAVI);
  mpegGroup->setEnabled(mpeg);
  shapeCombo->setEnabled(IsMPEG2OutputType(type));
  wmvGroup->setEnabled(IsWindowsMediaType(type));
  // UpdateAviControls does nothing while the AVI group is disabled, so its buttons keep their last
  // state inside the disabled group.
  UpdateAviControls();
  // The size edit is rechecked here because a disabled volume group must also disable it.
  volumeSizeEdit->setEnabled(volumeGroup->isEnabled() && volumeCombo->currentIndex() == kVolumeModeCustom);
  UpdateDiscImageControls();
}

void TTovikVideoProperties::UpdateDiscImageControls() {
  const int type = CheckedType();
  const bool possible = tovik::TypeHasDiscImage(type);
  const bool wanted = possible && discImageBox->isChecked();
  discImageBox->setEnabled(possible);
  // The volume label can only be edited for DVD, and only while a disc image is wanted.
  discLabelEdit->setEnabled(wanted && type == kOutputTypeDVD);
  fitCombo->setEnabled(possible);
  discImageHint->setEnabled(wanted);
  if (!possible) {
    discImageHint->setText("VCD, SVCD and DVD conversions can end in a disc image to burn.");
    return;
  }
  // The hint shows the image name derived from the output name, elided in the middle when long.
  const QString name = outputEdit->text().isEmpty()
                           ? QString("the output's name")
                           : ElideMiddle(QFileInfo(QString::fromStdString(
                                                           tovik::DiscImageNameOf(outputEdit->text().toStdString())))
                                                 .fileName());
  // A DVD image needs two programs, a VCD or SVCD image one; the hint names the first one not
  // found and stops there.
  const std::vector<const char*> tools =
      type == kOutputTypeDVD ? std::vector<const char*>{"dvdauthor", "genisoimage"} : std::vector<const char*>{"vcdimager"};
  for (const char* tool : tools)
    if (tovik::FindProgram(tool).empty()) {
      discImageHint->setText(QString("%1 is not installed (Debian package %1).").arg(tool));
      return;
    }
  discImageHint->setText(type == kOutputTypeDVD
                             ? QString("Makes the folder %1/VIDEO_TS with dvdauthor and %1.iso with genisoimage.").arg(name)
                             : QString("Makes %1.bin and %1.cue with vcdimager.").arg(name));
}

// The video bit rate that fills the chosen disc with the listed sources;
// false (message shown) when they do not fit or the size is not understood.
bool TTovikVideoProperties::FitToDiscRate(int type, std::optional<int>& rate) const {
  const QString choice = fitCombo->currentText().trimmed();
  // A type without a disc image, or the first item, succeeds and leaves rate unset, so the typed
  // bit rate stays.
  if (!tovik::TypeHasDiscImage(type) || choice == fitCombo->itemText(0)) return true;
  tovik::_DISC_SIZE disc;
  // The combo is editable, so the text is parsed; anything ParseDiscSize refuses stops Finish with
  // a message.
  if (!tovik::ParseDiscSize(choice.toStdString(), disc)) {
    ShowError("Fit to disc: choose dvd5, dvd9, cd700, cd800 or a size in MB.");
    return false;
  }
  double seconds = 0;  // the sources keep their real time at any output rate
  // Each source adds its frame count over its own frame rate: 1500 frames at 25 fps add 60
  // seconds; a rate of zero or less adds nothing.
  for (const TOrvoVideoObject* source : listed_)
    if (source->dFrameRate > 0) seconds += static_cast<double>(source->nFrameCount) / source->dFrameRate;
  // The controls are written onto a copy, so the plan uses the audio rate shown while the job
  // stays unchanged until accept goes on.
  _VID_ENC_SETTINGS chosen = pJob->settings;
  WriteControls(chosen);
  const tovik::_DISC_FILL_PLAN plan =
      tovik::PlanDiscFill(type, AudioBitrateOfIndex(chosen.nAudioBitrateIndex), seconds, disc);
  if (!plan.bFits) {
    ShowError(tovik::TooLongForDiscText(plan, seconds, disc));
    return false;
  }
  rate = plan.nVideoBitrate;
  return true;
}

void TTovikVideoProperties::UpdateAviControls() {
  if (!aviGroup->isEnabled()) return;
  // The Pass 2 button follows the second-pass box; Audio is enabled only for Lame and ACM, with a
  // caption saying which.
  pass2Button->setEnabled(secondPassBox->isChecked());
  const int mode = aviAudioCombo->currentIndex();
  audioButton->setEnabled(mode == kAviAudioLame || mode == kAviAudioAcm);
  audioButton->setText(mode == kAviAudioLame ? "Audio Lame" : mode == kAviAudioAcm ? "Audio ACM" : "Audio");
}

void TTovikVideoProperties::ChangeType(int type) {
  EnableGroupsForType(type);
  // The output name's extension follows the new type; an empty name stays empty.
  if (!outputEdit->text().isEmpty()) outputEdit->setText(tovik::ui::OutputNameForType(outputEdit->text(), type));
  _VID_ENC_SETTINGS scratch{};
  // The preset is filled into a scratch block; only size, rate, shape, volume and, for types other
  // than AVI, the bit rates are shown from it. AVI keeps the bit rates shown.
  FillPresetForType(type, &scratch);
  ShowStandardOfSource(scratch);
  volumeCombo->setCurrentIndex(scratch.nVolumeMode);
  volumeSizeEdit->setValue(scratch.nVolumeSizeMB);
  if (type != kOutputTypeAVI) {
    videoBitrateEdit->setValue(scratch.nVideoBitrate);
    audioBitrateCombo->setCurrentIndex(scratch.nAudioBitrateIndex - 1);
  }
}

// The size and rate of the standard the first source belongs to, and its
// shape, as the command line picks them (NTSC for a 29.97 source, 16:9 for a
// wide one); AVI and Windows Media keep the source's own rate.
void TTovikVideoProperties::ShowStandardOfSource(_VID_ENC_SETTINGS& scratch) {
  // Without a listed source the preset's own size, rate and shape are shown.
  if (!listed_.empty()) {
    tovik::ApplyStandardOfFrameRate(listed_.front()->dFrameRate, false, scratch);
    tovik::ApplyRateOfFrameRate(listed_.front()->dFrameRate, scratch);
    tovik::ApplyShapeOf(*listed_.front(), scratch);
  }
  shapeCombo->setCurrentIndex(scratch.nAspectCode == tovik::kAspectCode16x9 ? 1 : 0);
  widthEdit->setValue(scratch.nWidth);
  heightEdit->setValue(scratch.nHeight);
  frameRateCombo->setCurrentIndex(scratch.nFrameRateIndex - 1);
}

void TTovikVideoProperties::ApplyStandard(bool pal) {
  _VID_ENC_SETTINGS scratch{};
  scratch.nOutputType = CheckedType();
  // The standard is applied to a scratch block carrying the checked type; only the size and frame
  // rate are copied back to the controls.
  tovik::ApplyVideoStandard(pal ? tovik::VideoStandard::PAL : tovik::VideoStandard::NTSC, scratch);
  widthEdit->setValue(scratch.nWidth);
  heightEdit->setValue(scratch.nHeight);
  frameRateCombo->setCurrentIndex(scratch.nFrameRateIndex - 1);
}

void TTovikVideoProperties::GoToPage(int page) {
  if (page < 0 || page > kLastPage) return;
  pages->setCurrentIndex(page);
  backButton->setEnabled(page > 0);
  UpdateNavigation();
  UpdateCaption();
}

// A job without a source could only fail when it is converted: the wizard
// goes on once there is one.
void TTovikVideoProperties::UpdateNavigation() {
  const bool hasSource = !listed_.empty();
  // Next is off on the last page and until a source is listed.
  nextButton->setEnabled(pages->currentIndex() < kLastPage && hasSource);
  finishButton->setEnabled(hasSource && !outputEdit->text().isEmpty());
}

void TTovikVideoProperties::UpdateCaption() { setWindowTitle(kPageCaptions[pages->currentIndex()]); }

bool TTovikVideoProperties::SourceIsInGroup(const TOrvoVideoObject* source) const {
  // Sources are matched by pointer, not by path, so the same file opened twice counts as two
  // sources.
  return std::find(pGroup->Members.begin(), pGroup->Members.end(), source) != pGroup->Members.end();
}

void TTovikVideoProperties::AddSources(const QStringList& paths) {
  const bool hadSource = !listed_.empty();
  for (const QString& path : paths) {
    std::unique_ptr<TOrvoVideoObject> source = tovik::OpenPreparedSource(path.toStdString());
    // A file that fails to open is skipped without a message.
    if (!source) continue;
    // Ownership passes from the unique_ptr to listed_; the wizard deletes the source unless accept
    // puts it into the group.
    listed_.push_back(source.release());
    sourceList->addItem(path);
  }
  // The first source of a new job sets the standard, as on the command line.
  const int type = CheckedType();
  // Only the first source added to an empty list, for a group with no members and a checked type,
  // resets the shown standard; later sources keep what is shown.
  if (!hadSource && !listed_.empty() && pGroup->Members.Empty() && type >= 0) {
    _VID_ENC_SETTINGS scratch{};
    FillPresetForType(type, &scratch);
    ShowStandardOfSource(scratch);
  }
  UpdateNavigation();
}

void TTovikVideoProperties::RemoveSelectedSource() {
  const int row = sourceList->currentRow();
  if (row < 0) return;
  TOrvoVideoObject* source = listed_[row];
  listed_.erase(listed_.begin() + row);
  // takeItem hands the item back to the caller, so it must be deleted here.
  delete sourceList->takeItem(row);
  // A group member is only parked until accept takes it out of the group, so Cancel keeps it; a
  // source the wizard opened is deleted at once.
  if (SourceIsInGroup(source))
    removed.Add(source);
  else
    delete source;
  // The list's current row has moved after the removal; the preview and the source lines follow
  // it.
  ShowSelectedSource();
  UpdateNavigation();
}

void TTovikVideoProperties::ShowSelectedSource() {
  const int row = sourceList->currentRow();
  // The row is checked against listed_ as well, since the list may have no current row (-1).
  TOrvoVideoObject* source = row >= 0 && row < static_cast<int>(listed_.size()) ? listed_[row] : nullptr;
  preview->SetSource(source);
  const QStringList lines = source ? tovik::ui::SourceLines(*source) : QStringList();
  for (size_t i = 0; i < sourceLines.size(); ++i)
    sourceLines[i]->setText(i < static_cast<size_t>(lines.size()) ? lines[static_cast<qsizetype>(i)] : QString());
  auto* stream = dynamic_cast<TOrvoMultiVideoObject*>(source);
  invertBox->setEnabled(stream != nullptr);
  // Only multi-stream sources can be flipped; for the rest the box is disabled and cleared.
  invertBox->setChecked(stream && stream->bFlip);
}

void TTovikVideoProperties::ConfigureCompressor(int pass) {
  const int item = codecCombo->currentIndex();
  // Nothing happens while no codec is selected.
  if (item < 0) return;
  // Each pass has its own state handle in the job's settings, passed by address; accept keeps both
  // handles when it clears the settings.
  void** state = pass == 1 ? &pJob->settings.hCodecState1 : &pJob->settings.hCodecState2;
  tovik::ui::ConfigureCompressor(this, codecs_[static_cast<size_t>(item)], state, runDialog);
}

void TTovikVideoProperties::ChooseAudio() {
  const int mode = aviAudioCombo->currentIndex();
  if (mode == kAviAudioLame) {
    TOrvoLameForm dialog(tovik::ui::CurrentLameOptions(), this);
    // Lame options are stored only when the dialog is accepted.
    if (runDialog(dialog) != QDialog::Accepted) return;
    tovik::ui::CurrentLameOptions() = dialog.Options();
    tovik::ui::UseLameOptions(dialog.Options(), true);
    return;
  }
  if (mode != kAviAudioAcm) return;
  TAudioFormatChooser chooser(this);
  // A cancelled dialog or one with no row chosen passes -1 as the format.
  const bool chosen = runDialog(chooser) == QDialog::Accepted && chooser.formats->currentRow() >= 0;
  tovik::ui::UseAudioFormat(chosen ? chooser.formats->currentRow() : -1);
}

TAudioFormatChooser::TAudioFormatChooser(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Select Audio Codec");
  formats = new QListWidget;
  for (const QString& format : tovik::ui::ListAudioFormats()) formats->addItem(format);
  QHBoxLayout* buttons = tovik::ui::OkCancelRow(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Audio format:"));
  layout->addWidget(formats);
  layout->addLayout(buttons);
}

// Writes only the fields the controls hold; the audio bit rate and volume mode stay as they were
// while their combos show no row.
void TTovikVideoProperties::WriteControls(_VID_ENC_SETTINGS& s) const {
  s.nOutputType = CheckedType();
  s.nWidth = widthEdit->value();
  s.nHeight = heightEdit->value();
  s.nFrameRateIndex = frameRateCombo->currentIndex() + 1;
  // No selected field order (-1) is written as 0.
  s.nFieldOrder = std::max(fieldOrderCombo->currentIndex(), 0);
  // A DVD plays at 29.97 or 25: film at 23.976 goes on it with 3:2 pulldown,
  // as the command line puts a film source there.
  constexpr int32_t kFilmRateIndex = 1;
  // Example: DVD at frame-rate index 1 turns pulldown on; any other type or rate clears it.
  s.bPulldown32 = s.nOutputType == kOutputTypeDVD && s.nFrameRateIndex == kFilmRateIndex ? 1 : 0;
  s.nVideoBitrate = videoBitrateEdit->value();
  if (audioBitrateCombo->currentIndex() >= 0) s.nAudioBitrateIndex = audioBitrateCombo->currentIndex() + 1;
  s.nSearchRangeStep = qualityCombo->currentIndex();
  const int codec = codecCombo->currentIndex();
  // With no codec selected the name is "None" and both codec codes are 0.
  if (codec < 0) {
    SetVideoCodecName(s, "None");
    s.fccCodecType = 0;
    s.fccCodecHandler = 0;
  } else {
    const auto& choice = codecs_[static_cast<size_t>(codec)];
    SetVideoCodecName(s, choice.description.toStdString());
    s.fccCodecType = choice.fccType;
    s.fccCodecHandler = choice.fccHandler;
  }
  s.nAviAudioMode = aviAudioCombo->currentIndex();
  s.bVideoEnabled = enableVideoBox->isChecked() ? 1 : 0;
  // Neither picture nor sound would leave nothing to write.
  if (s.nAviAudioMode == kAviAudioDisable && !s.bVideoEnabled) s.bVideoEnabled = 1;
  // MPEG types take the passes from the MPEG combo, every other type from the AVI box.
  const bool twoPasses =
      IsMPEGOutputType(s.nOutputType) ? mpegPassesCombo->currentIndex() == 1 : secondPassBox->isChecked();
  s.bSecondPass = twoPasses ? 1 : 0;
  // The shape is written only for MPEG-2; other types keep the value already in s.
  if (IsMPEG2OutputType(s.nOutputType))
    s.nAspectCode = shapeCombo->currentIndex() == 1 ? tovik::kAspectCode16x9 : tovik::kAspectCode4x3;
  if (volumeCombo->currentIndex() >= 0) s.nVolumeMode = volumeCombo->currentIndex();
  s.nVolumeSizeMB = volumeSizeEdit->value();
  s.nWmvProfileIndex = profileCombo->currentIndex();
  // The writer makes the profile's frame: the job says so, for the list and
  // for the clip editor's fitting.
  const QSize profileFrame = tovik::ui::OutputProfileFrame(s.nWmvProfileIndex);
  if (IsWindowsMediaType(s.nOutputType) && !profileFrame.isEmpty()) {
    s.nWidth = profileFrame.width();
    s.nHeight = profileFrame.height();
  }
  // A ticked disc-image box counts only for a type that can make one.
  s.bDiscImage = tovik::TypeHasDiscImage(s.nOutputType) && discImageBox->isChecked() ? 1 : 0;
  SetDiscLabel(s, discLabelEdit->text().toStdString());
}

void TTovikVideoProperties::accept() {
  const int type = CheckedType();
  // The checks run in order (type, AVI codec, Windows Media profile, disc fitting, file name); any
  // failure keeps the dialog open with the job unchanged.
  if (type < 0) {
    ShowError("Please choose 'output video type'!");
    return;
  }
  if (type == kOutputTypeAVI && codecCombo->currentIndex() < 0) {
    ShowError("Please choose Video Codec!");
    return;
  }
  if (IsWindowsMediaType(type) && profileCombo->currentIndex() < 0) {
    ShowError("Please choose Output Quality!");
    return;
  }
  std::optional<int> fillRate;
  if (!FitToDiscRate(type, fillRate)) return;
  // The name is checked before anything changes, so a refused name leaves the job as it was.
  _VID_ENC_SETTINGS probe{};
  if (!SetOutputFile(probe, outputEdit->text().toStdString())) return;

  // The preview lets go of its source before the group's members change.
  preview->SetSource(nullptr);
  for (TOrvoVideoObject* source : removed) {
    // RemoveMember takes an index, so each parked source's position is looked up by pointer first.
    const auto position = std::find(pGroup->Members.begin(), pGroup->Members.end(), source) - pGroup->Members.begin();
    pGroup->RemoveMember(static_cast<uint32_t>(position));
  }
  removed.Clear();
  // The member list is rebuilt in the wizard's order; listed_ is then cleared, so neither the
  // destructor nor reject deletes these sources.
  pGroup->Members.Clear();
  for (TOrvoVideoObject* source : listed_) pGroup->Members.Add(source);
  pGroup->UpdateFrameCount();
  listed_.clear();

  _VID_ENC_SETTINGS& s = pJob->settings;
  // The codec state handles are saved across the memset; every other setting starts again from the
  // type's preset and is then overwritten by the controls.
  void* state1 = s.hCodecState1;
  void* state2 = s.hCodecState2;
  std::memset(&s, 0, sizeof s);
  FillPresetForType(type, &s);
  s.hCodecState1 = state1;
  s.hCodecState2 = state2;
  WriteControls(s);
  // The name is set on the real settings now; the probe above already accepted it.
  SetOutputFile(s, outputEdit->text().toStdString());
  // A fitted rate replaces the typed bit rate and raises the maximum rate to at least that value.
  if (fillRate) {
    s.nVideoBitrate = *fillRate;
    s.nMaxVideoBitrate = std::max(s.nMaxVideoBitrate, *fillRate);
    s.nVolumeMode = 0;  // one disc
  }

  // The group is fitted to the new settings before the dialog closes.
  tovik::FitGroupToSettings(*pGroup, s);
  QDialog::accept();
}

void TTovikVideoProperties::reject() {
  preview->SetSource(nullptr);
  // Only sources opened here are deleted; parked members are forgotten and stay in the group,
  // which this path never changes.
  for (TOrvoVideoObject* source : listed_)
    if (!SourceIsInGroup(source)) delete source;
  listed_.clear();
  removed.Clear();
  QDialog::reject();
}
