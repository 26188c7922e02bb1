#pragma once
// Running work on the interface thread: the worker hands a call over and waits
// for it (Synchronize), or leaves it there (Queue). The command line's main loop
// and the desktop program each provide one.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TSynchronizer {
 public:
  virtual ~TSynchronizer() = default;
  // Runs call on the interface thread and returns after it has run; called on
  // the interface thread itself, it runs the call at once.
  virtual void Synchronize(const std::function<void()>& call) = 0;
  // Hands call to the interface thread without waiting for it.
  virtual void Queue(std::function<void()> call) = 0;
  // Runs the calls already waiting; for work that runs on the interface thread
  // and must keep it responsive.
  virtual void ProcessPending() = 0;
  virtual bool IsInterfaceThread() const = 0;
};

// The command line's interface thread: the thread that constructs it runs the
// handed-over calls inside RunUntil.
class TMainLoopSynchronizer : public TSynchronizer {
 public:
  TMainLoopSynchronizer();

  void Synchronize(const std::function<void()>& call) override;
  void Queue(std::function<void()> call) override;
  void ProcessPending() override;
  bool IsInterfaceThread() const override;

  // Runs handed-over calls until finished() is true; tick() runs at least
  // every `poll` (for signal flags and the like), and also from
  // ProcessPending, so work running on this thread still sees it.
  void RunUntil(const std::function<bool()>& finished, const std::function<void()>& tick = {},
                std::chrono::milliseconds poll = std::chrono::milliseconds(50));

 private:
  bool RunOne(std::unique_lock<std::mutex>& lock);

  std::thread::id interfaceThread_;
  const std::function<void()>* tick_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> calls_;
};
