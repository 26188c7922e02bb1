#pragma once
// The desktop program's message backend: every message is a QMessageBox owned
// by the active window, shown on the GUI thread also when a worker asks (the
// worker waits for the answer). Information lines without a caption (the
// engine's progress notes) are not shown.
#include "platform/messages/batch_question.h"
#include "platform/messages/messages.h"

class QMessageBox;

class TGuiMessageBackend : public MessageBackend, public BatchQuestionBackend {
 public:
  void Show(const Message& message) override;
  bool Ask(const Message& message) override;
  BatchAnswer AskForAll(const Message& message) override;
};

namespace tovik::ui {
// The box a message is shown in: icon, caption, text and buttons of its kind.
// The caller owns it.
QMessageBox* CreateMessageBox(const Message& message);
// A yes/no box that also offers "Yes to All" and "No to All".
QMessageBox* CreateBatchQuestionBox(const Message& message);
}  // namespace tovik::ui
