#pragma once
// One job at a time on a thread of its own, started by the first job and
// kept for the next ones: the engine hands it work that can run beside the
// pictures (the sound of a frame) and waits for it before using the result.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tovik {

class BackgroundJob {
 public:
  BackgroundJob() = default;
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;
  ~BackgroundJob();

  // Runs job on the thread; where no thread can be started, at once. The
  // job started before must have been waited for.
  void Start(std::function<bool()> job);
  // Returns when the job is done, with its result (true when none was
  // started); a job the thread has not begun yet is run by the caller.
  bool Wait();

 private:
  void Serve();
  // Runs the job waiting to begin, outside the lock, and keeps its result;
  // the lock is held on entry and on return.
  void RunWaitingJob(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::thread thread_;
  std::function<bool()> job_;
  bool pending_ = false;  // started and not yet done
  bool result_ = true;
  bool stopping_ = false;
};

}  // namespace tovik
