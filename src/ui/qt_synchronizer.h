#pragma once
// The desktop program's interface thread is Qt's GUI thread: handed-over calls
// run as queued events of the application object, and ProcessPending lets Qt
// process its events, so work running on the GUI thread keeps the windows alive.
#include "core/synchronizer.h"

class TQtSynchronizer : public TSynchronizer {
 public:
  void Synchronize(const std::function<void()>& call) override;
  void Queue(std::function<void()> call) override;
  void ProcessPending() override;
  bool IsInterfaceThread() const override;
};
