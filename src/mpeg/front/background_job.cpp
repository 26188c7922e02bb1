#include "mpeg/front/background_job.h"

#include <system_error>
#include <utility>

#include "base/batch_thread.h"

namespace tovik {

BackgroundJob::~BackgroundJob() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void BackgroundJob::Start(std::function<bool()> job) {
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Serve(); });
    } catch (const std::system_error&) {
      result_ = job();
      return;
    }
  }
  {
    std::lock_guard lock(mutex_);
    job_ = std::move(job);
    pending_ = true;
  }
  wake_.notify_one();
}

void BackgroundJob::RunWaitingJob(std::unique_lock<std::mutex>& lock) {
  std::function<bool()> job = std::move(job_);
  job_ = nullptr;
  lock.unlock();
  const bool result = job();
  lock.lock();
  result_ = result;
  pending_ = false;
}

bool BackgroundJob::Wait() {
  std::unique_lock lock(mutex_);
  // A job the thread has not begun yet runs here: with every processor busy
  // the thread can wait a time slice to be let on, far longer than the job.
  if (pending_ && job_) RunWaitingJob(lock);
  done_.wait(lock, [this] { return !pending_; });
  const bool result = result_;
  result_ = true;
  return result;
}

void BackgroundJob::Serve() {
  RunAsBatchThread();
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stopping_ || (pending_ && job_); });
    if (stopping_) return;
    RunWaitingJob(lock);
    done_.notify_one();
  }
}

}  // namespace tovik
