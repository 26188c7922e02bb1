#include "mpeg/video/row_workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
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

  void Start(int rows, std::function<void(int)> work) {
    Finish();
    if (wanted_ != threadCount - 1) {
      Stop();
      Launch(threadCount - 1);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      work_ = std::move(work);
      rows_ = rows;
      next_.store(0);
      busy_ = static_cast<int>(threads_.size());
      ++generation_;
    }
    pending_ = true;
    wake_.notify_all();
  }

  void Finish() {
    if (!pending_) return;
    Take(rows_);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    pending_ = false;
  }

  bool TakeOne(int limit) {
    if (!pending_) return false;
    const int end = std::min(limit, rows_);
    for (int row = next_.load(); row < end;)
      if (next_.compare_exchange_weak(row, row + 1)) {
        work_(row);
        return true;
      }
    return false;
  }

  void Stop() {
    Finish();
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
  // Only the caller changes generation_, and no rows are pending here: a
  // helper that started from 0 after earlier rows would serve them again.
  void Launch(int count) {
    wanted_ = count;
    const uint64_t current = generation_;
    for (int i = 0; i < count; ++i) {
      try {
        threads_.emplace_back([this, current] { Serve(current); });
      } catch (const std::system_error&) {
        break;  // the helpers that did start share the rows
      }
    }
  }

  // work_ and rows_ change only while no helper is busy.
  void Take(int rows) {
    for (int row = next_.fetch_add(1); row < rows; row = next_.fetch_add(1)) work_(row);
  }

  void Serve(uint64_t seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      const int rows = rows_;
      lock.unlock();
      Take(rows);
      lock.lock();
      if (--busy_ == 0) done_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  int wanted_ = 0;  // helpers asked for when they were started
  std::function<void(int)> work_;
  int rows_ = 0;
  std::atomic<int> next_{0};
  uint64_t generation_ = 0;
  int busy_ = 0;         // helpers not yet done with the current rows
  bool pending_ = false; // rows started and not yet finished (the caller's view)
  bool stopping_ = false;
};

RowHelpers helpers;

}  // namespace

void SetVideoThreadCount(int count) { threadCount = std::max(1, count); }

int VideoThreadCount() { return threadCount; }

void ForEachRow(int rows, std::function<void(int)> work) {
  helpers.Start(rows, std::move(work));
  helpers.Finish();
}

void StartRows(int rows, std::function<void(int)> work) { helpers.Start(rows, std::move(work)); }

void FinishRows() { helpers.Finish(); }

bool TakeRowBelow(int limit) { return helpers.TakeOne(limit); }

void StopRowHelpers() { helpers.Stop(); }

}  // namespace tovik
