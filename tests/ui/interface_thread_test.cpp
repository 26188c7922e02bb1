/*
 * Tests the Qt bridge between worker threads and the GUI thread, and the message backend built on
 * it. Synchronize runs a call on the GUI thread and returns to the worker only after that call has
 * run. Queue keeps a call until the GUI thread calls ProcessPending, which also lets GUI timers
 * fire. The backend picks an icon and buttons for each message kind, asks a worker's question on
 * the GUI thread, and shows no box for an information line without a caption.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <thread>

#include "platform/messages/messages.h"
#include "ui/gui_message_backend.h"
#include "ui/qt_synchronizer.h"
#include "ui_test_support.h"

namespace {

TEST(QtSynchronizer, WorkerCallsRunOnTheGuiThreadAndTheWorkerWaitsForThem) {
  TQtSynchronizer synchronizer;
  EXPECT_TRUE(synchronizer.IsInterfaceThread());
  const std::thread::id guiThread = std::this_thread::get_id();
  std::thread::id ranOn;
  std::atomic<bool> workerSawResult{false};
  std::atomic<bool> workerDone{false};
  bool queuedRan = false;
  // The worker's Synchronize can only finish while the GUI thread is taking events; the test
  // relies on the wait below doing that.
  std::thread worker([&] {
    EXPECT_FALSE(synchronizer.IsInterfaceThread());
    int value = 0;
    synchronizer.Synchronize([&] {
      ranOn = std::this_thread::get_id();
      value = 42;
    });
    workerSawResult = value == 42;  // Synchronize returned only after the call
    synchronizer.Queue([&] { queuedRan = true; });
    workerDone = true;
  });
  ASSERT_TRUE(uitest::WaitFor([&] { return workerDone.load(); }));
  // Joining the worker before reading ranOn makes its write visible here; ranOn itself is not
  // atomic.
  worker.join();
  EXPECT_EQ(ranOn, guiThread);
  EXPECT_TRUE(workerSawResult);
  // The queued call has not run yet; it runs only when the GUI thread calls ProcessPending.
  synchronizer.ProcessPending();
  EXPECT_TRUE(queuedRan);
}

TEST(QtSynchronizer, ProcessPendingKeepsTimersOfTheGuiThreadRunning) {
  TQtSynchronizer synchronizer;
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(1);
  // Work that runs on the GUI thread and calls ProcessPending between steps,
  // as an encoder on the interface thread does. The timer fires only from
  // inside ProcessPending; the deadline is far beyond any starved machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The loop runs until more than 5 ticks have fired or the deadline passes. The expectation after
  // it tells the two apart.
  while (ticks <= 5 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    synchronizer.ProcessPending();
  }
  EXPECT_GT(ticks, 5);
}

struct BoxCase {
  MessageKind kind;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
};

TEST(GuiMessageBackend, EachKindHasItsIconAndButtons) {
  const BoxCase cases[] = {
      {MessageKind::Error, QMessageBox::Critical, QMessageBox::Ok},
      {MessageKind::Warning, QMessageBox::Warning, QMessageBox::Ok},
      {MessageKind::Information, QMessageBox::Information, QMessageBox::Ok},
      {MessageKind::QuestionYesNo, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No},
      {MessageKind::QuestionOkCancel, QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel},
  };
  for (const BoxCase& c : cases) {
    // The box is owned here by a unique_ptr and destroyed on each pass through the loop.
    std::unique_ptr<QMessageBox> box(tovik::ui::CreateMessageBox({c.kind, "QUERY", "Convert now?"}));
    EXPECT_EQ(box->icon(), c.icon);
    EXPECT_EQ(box->standardButtons(), c.buttons);
    EXPECT_EQ(box->windowTitle(), "QUERY");
    EXPECT_EQ(box->text(), "Convert now?");
  }
}

// Presses `button` on the first message box that opens.
void PressWhenShown(QMessageBox::StandardButton button, QString* seenText) {
  // The box opens later, from inside the worker's question, so a timer polls every 5 ms. It
  // presses the button on the first visible box it finds, then deletes itself, so only one box is
  // ever answered.
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, button, seenText] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (!box || !box->isVisible()) continue;
      *seenText = box->text();
      box->button(button)->click();
      poll->deleteLater();
      return;
    }
  });
  poll->start(5);
}

TEST(GuiMessageBackend, AQuestionFromTheWorkerIsAskedOnTheGuiThread) {
  TGuiMessageBackend backend;
  // The backend is set for the whole program. It is reset before the assertions, so a failing
  // ASSERT cannot leave it set for later tests.
  SetMessageBackend(&backend);
  QString seen;
  PressWhenShown(QMessageBox::Yes, &seen);
  std::atomic<int> answer{-1};
  std::thread worker([&] { answer = AskYesNo("Overwrite the file?", "Warning") ? 1 : 0; });
  // The GUI thread keeps running here while the worker blocks on its answer, so the box can open
  // and the timer can press Yes.
  const bool answered = uitest::WaitFor([&] { return answer.load() >= 0; });
  worker.join();
  SetMessageBackend(nullptr);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answer.load(), 1);
  EXPECT_EQ(seen, "Overwrite the file?");
}

TEST(GuiMessageBackend, InformationLinesWithoutCaptionAreNotShown) {
  TGuiMessageBackend backend;
  SetMessageBackend(&backend);
  ShowInformation("MPEGEnc: coding GOP 3");  // would block here if a box opened
  SetMessageBackend(nullptr);
  // No top-level widget may be a message box after the information line.
  for (QWidget* widget : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<QMessageBox*>(widget), nullptr);
}

}  // namespace
