#pragma once
// TTovikVideoForm: the main window. It keeps one job block per row of the
// conversion list, shows the sources of the selected row, starts and stops
// conversions on the worker thread and shows their progress.
#include <QMainWindow>
#include <QElapsedTimer>
#include <QStringList>
#include <QStyle>
#include <array>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/array.h"
#include "core/job.h"
#include "platform/messages/batch_question.h"

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QProgressBar;
class QTimer;
class QTreeWidget;
class TConversionMessages;
class TDiscImageRunner;
class MessageBackend;
class TSynchronizer;
class TTovikVideoProperties;

class TTovikVideoForm : public QMainWindow {
 public:
  explicit TTovikVideoForm(TSynchronizer& synchronizer, QWidget* parent = nullptr);
  ~TTovikVideoForm() override;

  // The commands, as the menus, pop-ups and tool bar run them.
  void NewConversion(const QStringList& sources = {});
  void DeleteConversion();
  void Properties();
  void QuickConvert();
  void ConvertAll();
  void ClipAndConvert();
  void Stop();
  void ChangeOutputFilename();
  void ChooseOutputType(int type);
  void AddVideoSource();
  void DeleteVideoSource();
  void ChooseSkin(int index);
  void RefreshCommands();

  // The conversion list kept between runs (ui/job_list_file.h): written when
  // the window closes, read once at start; an unreadable file is set aside
  // with a message and the list starts empty.
  void SaveJobList();
  void RestoreJobList();

  int SelectedRow() const;
  void SelectRow(int row);

  // Dialogs, replaceable so the window can be driven without a person.
  std::function<int(TTovikVideoProperties& wizard)> runWizard;
  std::function<QStringList(QWidget* owner)> chooseSourceFiles;
  std::function<QString(QWidget* owner, int type)> chooseSaveFile;
  // The clip editor; without one, Clip and Convert converts the whole row.
  std::function<void(_VID_CONTROL_BLOCK& job)> openClipEditor;

  _Array<_VID_CONTROL_BLOCK> jobs{1};
  int nShownJob = -1;
  bool bConverting = false;

  QTreeWidget* conversionList;
  QTreeWidget* sourceList;
  QLabel* idlePanel;
  QProgressBar* gauge;
  QLabel* statusText;
  QLabel* timeText;
  QAction* newAction;
  QAction* deleteAction;
  QAction* propertiesAction;
  QAction* quickConvertAction;
  QAction* stopAction;
  QAction* clipConvertAction;
  QAction* convertAllAction;
  QAction* changeNameAction;
  QMenu* typeMenu;
  std::array<QAction*, 8> typeActions{};  // by output type code
  QAction* addSourceAction;
  QAction* deleteSourceAction;
  std::array<QAction*, 6> skinActions{};
  QAction* helpAction;
  QAction* supportAction;
  QAction* homeAction;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildActions();
  // The actions' icons in the applied skin's colours.
  void RefreshIcons();
  void BuildMenus();
  void BuildLists();
  void BuildStatusBar();
  void AddRow(const _VID_CONTROL_BLOCK& job);
  void RefreshRow(int row);
  void RefreshSources();
  void SelectionChanged();
  bool StartConversion(int row);
  // A batch asks about files it would replace once, unless answered "to All"
  // before; false: the row is to be left out.
  bool ClaimOutputForBatch(int row);
  void ConversionEnded(class TOrvoConvertThread& thread);
  void DiscImageEnded(bool made, const std::vector<std::string>& images);
  // The end of a row's work, its disc image included: its status, the status
  // bar's text, then the next row of the batch.
  void FinishConversion(bool succeeded, const QString& rowStatus, const QString& text);
  void SetRowStatus(int row, const QString& status);
  // The row failed before its work began: its status, and the batch's count.
  void FailRowBeforeWork(int row, const QString& reason);
  // The batch's summary in the status bar once its last row has ended.
  void EndBatch();
  int RowOfGroup(const void* group) const;
  // The messages of the conversion starting now are kept for its status.
  void WatchMessages();
  void StopWatchingMessages();
  void Animate();
  void WaitForConversionEnd();
  // The window is not in front: the window system and the desktop say the conversion ended.
  void NotifyDesktop(bool succeeded);
  int RunningRow() const;
  void StartNextQueued();
  static void OnProgress(void* window, _VID_CONTROL_BLOCK* job, int32_t current, int32_t total);

  TSynchronizer& synchronizer_;
  QTimer* animationTimer_;
  QActionGroup* typeGroup_;
  std::vector<QIcon> rowIcons_;
  std::vector<std::pair<QAction*, QStyle::StandardPixmap>> actionIcons_;
  QElapsedTimer elapsed_;
  std::time_t started_ = 0;
  std::unique_ptr<TDiscImageRunner> discImage_;
  bool stopRequested_ = false;
  // The time counts from the first frame, not from a question before it.
  bool timing_ = false;
  // Convert All: the groups of the rows still to convert, in list order.
  std::vector<const void*> queue_;
  // A batch runs from Convert All until its queue is empty; its errors
  // become statuses instead of boxes, and a failed row does not end it.
  bool batch_ = false;
  int batchDone_ = 0;
  int batchFailed_ = 0;
  int batchStopped_ = 0;
  int batchSkipped_ = 0;
  // "Yes to All" or "No to All" of this batch's overwrite question, once given.
  std::optional<BatchAnswer> batchOverwrite_;
  // The group of the row whose end (its disc image included) is pending.
  const void* finishingGroup_ = nullptr;
  std::unique_ptr<TConversionMessages> conversionMessages_;
  MessageBackend* messagesBefore_ = nullptr;
};

namespace tovik::ui {
// The column of the conversion list that says what became of each row.
constexpr int kStatusColumn = 5;
// "hh:mm:ss" of a duration in milliseconds.
QString DurationText(qint64 milliseconds);
}  // namespace tovik::ui
