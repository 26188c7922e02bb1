#include "core/synchronizer.h"

TMainLoopSynchronizer::TMainLoopSynchronizer() : interfaceThread_(std::this_thread::get_id()) {}

bool TMainLoopSynchronizer::IsInterfaceThread() const { return std::this_thread::get_id() == interfaceThread_; }

void TMainLoopSynchronizer::Synchronize(const std::function<void()>& call) {
  if (IsInterfaceThread()) {
    call();
    return;
  }
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  bool done = false;
  Queue([&] {
    call();
    std::lock_guard lock(doneMutex);
    done = true;
    doneSignal.notify_one();
  });
  std::unique_lock lock(doneMutex);
  doneSignal.wait(lock, [&] { return done; });
}

void TMainLoopSynchronizer::Queue(std::function<void()> call) {
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  wake_.notify_one();
}

bool TMainLoopSynchronizer::RunOne(std::unique_lock<std::mutex>& lock) {
  if (calls_.empty()) return false;
  std::function<void()> call = std::move(calls_.front());
  calls_.pop_front();
  lock.unlock();
  call();
  lock.lock();
  return true;
}

void TMainLoopSynchronizer::ProcessPending() {
  {
    std::unique_lock lock(mutex_);
    while (RunOne(lock)) {
    }
  }
  if (tick_ && *tick_) (*tick_)();
}

void TMainLoopSynchronizer::RunUntil(const std::function<bool()>& finished, const std::function<void()>& tick,
                                     std::chrono::milliseconds poll) {
  const std::function<void()>* outerTick = tick_;
  tick_ = &tick;
  while (!finished()) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait_for(lock, poll, [&] { return !calls_.empty(); });
      while (RunOne(lock)) {
      }
    }
    if (tick) tick();
  }
  tick_ = outerTick;
}
