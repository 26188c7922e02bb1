#include "mpeg/video/row_workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace tovik {
namespace {

int DefaultThreadCount() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 2u)); }

int threadCount = DefaultThreadCount();

// Helpers sleep between calls: a picture has several parallel phases, and
// starting threads for each cost more than waking them.
class RowHelpers {
 public:
  ~RowHelpers() { Stop(); }

  void Run(int rows, const std::function<void(int)>& work) {
    if (wanted_ != threadCount - 1) {
      Stop();
      Start(threadCount - 1);
    }
    if (threads_.empty() || rows < 2) {
      for (int row = 0; row < rows; ++row) work(row);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      work_ = &work;
      rows_ = rows;
      next_.store(0);
      busy_ = static_cast<int>(threads_.size());
      ++generation_;
    }
    wake_.notify_all();
    Take(work, rows);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    work_ = nullptr;
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& helper : threads_) helper.join();
    threads_.clear();
    stopping_ = false;
    wanted_ = 0;
  }

 private:
  void Start(int count) {
    wanted_ = count;
    for (int i = 0; i < count; ++i) {
      try {
        threads_.emplace_back([this] { Serve(); });
      } catch (const std::system_error&) {
        break;  // the helpers that did start share the rows
      }
    }
  }

  void Take(const std::function<void(int)>& work, int rows) {
    for (int row = next_.fetch_add(1); row < rows; row = next_.fetch_add(1)) work(row);
  }

  void Serve() {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      const std::function<void(int)>* work = work_;
      const int rows = rows_;
      lock.unlock();
      Take(*work, rows);
      lock.lock();
      if (--busy_ == 0) done_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  int wanted_ = 0;  // helpers asked for when they were started
  const std::function<void(int)>* work_ = nullptr;
  int rows_ = 0;
  std::atomic<int> next_{0};
  uint64_t generation_ = 0;
  int busy_ = 0;  // helpers not yet done with the current call
  bool stopping_ = false;
};

RowHelpers helpers;

}  // namespace

void SetVideoThreadCount(int count) { threadCount = std::max(1, count); }

int VideoThreadCount() { return threadCount; }

void ForEachRow(int rows, const std::function<void(int)>& work) { helpers.Run(rows, work); }

void StopRowHelpers() { helpers.Stop(); }

}  // namespace tovik
