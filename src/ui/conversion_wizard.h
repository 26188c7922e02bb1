#pragma once
// TTovikVideoProperties: the modal "Video Converter Wizard" that creates or
// edits one conversion. It edits the job block and its source group directly
// and writes the controls back into the block on Finish.
#include <QDialog>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "base/array.h"
#include "core/job.h"
#include "ui/output_choices.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class TOrvoVideoObject;
class TOrvoVideoGroupObject;
class TSourcePreview;

class TTovikVideoProperties : public QDialog {
 public:
  TTovikVideoProperties(_VID_CONTROL_BLOCK* job, QWidget* parent = nullptr);
  ~TTovikVideoProperties() override;

  // Finish: checks the choices, then writes them into the block and closes with OK.
  void accept() override;
  // Cancel: the block and its group stay as they were.
  void reject() override;

  // Opens each path by the wizard's rule and lists the accepted sources.
  void AddSources(const QStringList& paths);
  void RemoveSelectedSource();
  void GoToPage(int page);
  // The checked output type; -1 when none is.
  int CheckedType() const;
  // The block being edited.
  _VID_CONTROL_BLOCK* Job() const { return pJob; }

  // File dialogs, replaceable so the wizard can be driven without a person.
  std::function<QStringList(QWidget* owner)> chooseSourceFiles;
  std::function<QString(QWidget* owner, int type)> chooseOutputFile;
  // Runs the compressor settings, "Audio Option" and "Select Audio Codec"
  // dialogs modally; replaceable for the same reason.
  tovik::ui::DialogRunner runDialog;

  QStackedWidget* pages;
  QPushButton* backButton;
  QPushButton* nextButton;
  QPushButton* finishButton;
  QPushButton* cancelButton;

  QListWidget* sourceList;
  QPushButton* addSourceButton;
  QPushButton* removeSourceButton;
  std::array<QLabel*, 4> sourceLines{};
  QCheckBox* invertBox;
  QComboBox* fieldOrderCombo;  // how the sources were shot, where they do not say or are wrong
  TSourcePreview* preview;

  std::array<QRadioButton*, 8> typeButtons{};  // by output type code
  QSpinBox* widthEdit;
  QSpinBox* heightEdit;
  QComboBox* frameRateCombo;
  QPushButton* palButton;
  QPushButton* ntscButton;
  QGroupBox* mpegGroup;
  QSpinBox* videoBitrateEdit;
  QComboBox* audioBitrateCombo;
  QComboBox* qualityCombo;
  QComboBox* mpegPassesCombo;
  QComboBox* shapeCombo;  // 4:3 or 16:9, for the MPEG-2 types
  QPushButton* restoreButton;
  QGroupBox* aviGroup;
  QComboBox* codecCombo;
  QPushButton* pass1Button;
  QPushButton* pass2Button;
  QCheckBox* enableVideoBox;
  QCheckBox* secondPassBox;
  QComboBox* aviAudioCombo;
  QPushButton* audioButton;
  QGroupBox* wmvGroup;
  QComboBox* profileCombo;

  QLineEdit* outputEdit;
  QPushButton* browseButton;
  QGroupBox* volumeGroup;
  QComboBox* volumeCombo;
  QSpinBox* volumeSizeEdit;
  QCheckBox* discImageBox;  // VCD, SVCD, DVD: the image to burn after converting
  QLineEdit* discLabelEdit;  // DVD volume label
  QLabel* discImageHint;     // what the image step will make, or which tool is missing
  QComboBox* fitCombo;       // "Fit to disc": "No", a disc name or a size in MB typed in

 private:
  QWidget* BuildSourcePage();
  QWidget* BuildEncodingPage();
  QWidget* BuildOutputPage();
  void LoadControls();
  void EnableGroupsForType(int type);
  void UpdateAviControls();
  void UpdateDiscImageControls();
  bool FitToDiscRate(int type, std::optional<int>& rate) const;
  void ChangeType(int type);
  void ApplyStandard(bool pal);
  void ShowSelectedSource();
  void ConfigureCompressor(int pass);
  void ChooseAudio();
  void UpdateCaption();
  void UpdateNavigation();
  void ShowStandardOfSource(_VID_ENC_SETTINGS& scratch);
  bool SourceIsInGroup(const TOrvoVideoObject* source) const;
  void WriteControls(_VID_ENC_SETTINGS& settings) const;

  _VID_CONTROL_BLOCK* pJob;
  TOrvoVideoGroupObject* pGroup;
  _Array<TOrvoVideoObject*> removed{512};
  std::vector<TOrvoVideoObject*> listed_;  // the sources of the list rows, in order
  std::vector<tovik::ui::CompressorChoice> codecs_;
  QButtonGroup* typeGroup_;
};

// The "Use ACM" path's chooser of the sound format, titled "Select Audio Codec".
class TAudioFormatChooser : public QDialog {
 public:
  explicit TAudioFormatChooser(QWidget* parent = nullptr);
  QListWidget* formats;
};

namespace tovik::ui {
// The four lines the sources page shows for a source.
QStringList SourceLines(const TOrvoVideoObject& source);
}  // namespace tovik::ui
