#pragma once
// TOrvoVideoClipForm: the clip editor. It shows the frames of one conversion's
// source group at the output size, lets the user mark time ranges (clips) of
// it, and converts the whole group or the ticked clips, the preview following
// the conversion. It works on its own copy of the job block; the group is
// shared with the main window's row.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/array.h"
#include "core/job.h"
#include "media/buffer_ptr.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QToolButton;
class TFrameView;
class TOurSkinPanel;
class TDiscImageRunner;
class TOrvoConvertThread;
class TSynchronizer;

class TOrvoVideoClipForm : public QDialog {
 public:
  // mainWindow (may be null) is hidden while "Hide Main Window" is ticked.
  TOrvoVideoClipForm(const _VID_CONTROL_BLOCK& job, TSynchronizer& synchronizer, QWidget* mainWindow = nullptr);
  ~TOrvoVideoClipForm() override;

  // The frame the position stands on. Jumping to the time ShowTime wrote
  // lands on the frame it was written for; a typed time goes to the first
  // frame of its second, clamped to the last frame (the edit then shows it).
  int64_t CurrentFrame();
  // Writes the second the frame starts in into the position edit.
  void ShowTime(int64_t frame);
  // Draws the frame; a frame the group cannot deliver leaves the picture as it was.
  void ShowFrame(int64_t frame);
  void BuildClipList();
  void UpdateControls();
  void ShowClipStatus();

  // The handlers, as the controls run them.
  void TrackBar1Change();
  void JumpToBtnClick();
  void PrevBtnClick();
  void NextBtnClick();
  void CreateClipBtnClick();
  void DelClipBtnClick();
  void ClipListBoxClickCheck();
  void ClipListBoxDblClick();
  void ClipPopupMenuPopup();
  void MainHideCheckBoxClick();
  void ConvertBtnClick();
  // Beyond the form's buttons: the position by frames (arrow keys one frame,
  // Page Up/Down one second) and the clip edits from the position.
  void StepFrames(int64_t frames);
  void SetFromClick();
  void SetToClick();

  int64_t TotalFrames() const { return frames_; }
  double FramesPerSecond() const { return fps_; }
  // The frame drawn last; -1 before the first.
  int64_t ShownFrame() const { return shownFrame_; }

  _VID_CONTROL_BLOCK job;
  _Array<_CLIP_INFO> Clips{17};
  bool bConverting = false;
  bool bSyncing = false;
  TOrvoConvertThread* pThread = nullptr;

  TFrameView* VideoShow;
  QGroupBox* ClipListGroup;
  QListWidget* ClipListBox;
  QSlider* TrackBar1;
  TOurSkinPanel* GaugePanel;
  QPushButton* PrevBtn;
  QPushButton* NextBtn;
  QPushButton* ConvertBtn;
  QPushButton* JumpToBtn;
  QLineEdit* JumpToTimeEdit;
  QLabel* TotalTimeLabel;
  QPushButton* CreateClipBtn;
  QLineEdit* StartTimeEdit;
  QLineEdit* EndTimeEdit;
  QToolButton* SetFromBtn;
  QToolButton* SetToBtn;
  QPushButton* DelClipBtn;
  QCheckBox* MainHideCheckBox;
  QLabel* TotalStatusPanel;
  QProgressBar* MainGauge;
  QLabel* CapacityText;
  QMenu* ClipPopupMenu;
  QAction* Jumpto1;
  QAction* Delete1;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildForm();
  void FillClipListBox();
  void GoToFrame(int64_t frame);
  void MoveSlider(int64_t frame);
  void SetPositionSeconds(int64_t seconds);
  bool StepKey(int key);
  // The close query while converting: true when the editor may close.
  bool MayClose();
  void ConversionEnded(TOrvoConvertThread& thread);
  void DiscImageEnded(bool made, const std::vector<std::string>& images);
  // The end of the work, its disc image included.
  void FinishConversion(const QString& text);
  static void OnConvertProgress(void* editor, _VID_CONTROL_BLOCK* job, int32_t done, int32_t total);

  TSynchronizer& synchronizer_;
  QWidget* mainWindow_;
  int64_t frames_ = 0;
  double fps_ = 25.0;
  _bufferPtr<char> frame_;
  int64_t shownFrame_ = -1;
  // The frame ShowTime wrote the position edit for, while the edit still
  // holds the text it wrote; -1 once the edit is typed into.
  int64_t timeFrame_ = -1;
  QString timeText_;
  bool stopRequested_ = false;
  std::time_t started_ = 0;
  // The image to burn, made after the conversion as the main window makes it.
  std::unique_ptr<TDiscImageRunner> discImage_;
};
