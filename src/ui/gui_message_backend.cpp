/*
 * Shows the core's messages as Qt message boxes on the GUI thread, whichever thread asks.
 * CreateMessageBox maps the kind to icon, buttons and default, owned by the active modal or
 * window; RunOnGuiThread runs exec directly on the GUI thread or through a blocking queued call
 * from others. The backend methods turn the pressed button into nothing, a bool or a BatchAnswer.
 */
#include "ui/gui_message_backend.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

namespace tovik::ui {
namespace {

QWidget* Owner() {
  // A modal widget comes first so the box stacks above an open dialog; both may be null.
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

// Runs the box on the GUI thread and returns the button pressed.
int RunOnGuiThread(const Message& message, QMessageBox* (*create)(const Message&) = CreateMessageBox) {
  int pressed = QMessageBox::NoButton;
  const auto run = [&] {
    QMessageBox* box = create(message);
    pressed = box->exec();
    // The box is deleted here, not left to its owner, so repeated questions do not pile up boxes.
    delete box;
  };
  QCoreApplication* application = QCoreApplication::instance();
  if (QThread::currentThread() == application->thread())
    run();
  else
    QMetaObject::invokeMethod(application, run, Qt::BlockingQueuedConnection);
  return pressed;
}

}  // namespace

QMessageBox* CreateMessageBox(const Message& message) {
  QMessageBox::Icon icon = QMessageBox::Information;
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  QMessageBox::StandardButton defaultButton = QMessageBox::Ok;
  switch (message.kind) {
    case MessageKind::Error:
      icon = QMessageBox::Critical;
      break;
    case MessageKind::Warning:
      icon = QMessageBox::Warning;
      break;
    case MessageKind::Information:
      break;
    case MessageKind::QuestionYesNo:
      icon = QMessageBox::Question;
      buttons = QMessageBox::Yes | QMessageBox::No;
      // Only yes/no questions default to Yes; OK/Cancel keeps Ok as default.
      defaultButton = QMessageBox::Yes;
      break;
    case MessageKind::QuestionOkCancel:
      icon = QMessageBox::Question;
      buttons = QMessageBox::Ok | QMessageBox::Cancel;
      break;
  }
  auto* box = new QMessageBox(icon, QString::fromStdString(message.caption), QString::fromStdString(message.text),
                              buttons, Owner());
  box->setDefaultButton(defaultButton);
  return box;
}

QMessageBox* CreateBatchQuestionBox(const Message& message) {
  QMessageBox* box = CreateMessageBox(message);
  // Replaces the buttons the kind chose while keeping its icon and text.
  box->setStandardButtons(QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll);
  box->setDefaultButton(QMessageBox::Yes);
  return box;
}

}  // namespace tovik::ui

void TGuiMessageBackend::Show(const Message& message) {
  // An information message with an empty caption is not shown at all.
  if (message.kind == MessageKind::Information && message.caption.empty()) return;
  tovik::ui::RunOnGuiThread(message);
}

bool TGuiMessageBackend::Ask(const Message& message) {
  const int pressed = tovik::ui::RunOnGuiThread(message);
  // Yes and Ok both count as agreement; any other result gives false.
  return pressed == QMessageBox::Yes || pressed == QMessageBox::Ok;
}

BatchAnswer TGuiMessageBackend::AskForAll(const Message& message) {
  switch (tovik::ui::RunOnGuiThread(message, tovik::ui::CreateBatchQuestionBox)) {
    case QMessageBox::Yes:
      return BatchAnswer::Yes;
    case QMessageBox::YesToAll:
      return BatchAnswer::YesToAll;
    case QMessageBox::NoToAll:
      return BatchAnswer::NoToAll;
    // No and any other result, such as closing the box, count as No.
    default:
      return BatchAnswer::No;
  }
}
