/*
 * Hands calls over to Qt's GUI thread as events queued on the application object.
 */
#include "ui/qt_synchronizer.h"

#include <QCoreApplication>
#include <QThread>

bool TQtSynchronizer::IsInterfaceThread() const {
  // False while no application object exists.
  return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void TQtSynchronizer::Synchronize(const std::function<void()>& call) {
  // On the GUI thread, a blocking queued call would wait on itself, so the call runs at once.
  if (IsInterfaceThread()) {
    call();
    return;
  }
  // Blocks the caller until the GUI thread has run the call, so `call` outlives the lambda that
  // refers to it.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&call] { call(); }, Qt::BlockingQueuedConnection);
}

void TQtSynchronizer::Queue(std::function<void()> call) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(call), Qt::QueuedConnection);
}

void TQtSynchronizer::ProcessPending() { QCoreApplication::processEvents(QEventLoop::AllEvents); }
