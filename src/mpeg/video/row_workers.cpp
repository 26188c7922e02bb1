#include "mpeg/video/row_workers.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace tovik {
namespace {

int DefaultThreadCount() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 2u)); }

int threadCount = DefaultThreadCount();

}  // namespace

void SetVideoThreadCount(int count) { threadCount = std::max(1, count); }

int VideoThreadCount() { return threadCount; }

void ForEachRow(int rows, const std::function<void(int)>& work) {
  std::atomic<int> next{0};
  auto take = [&] {
    for (int row = next.fetch_add(1); row < rows; row = next.fetch_add(1)) work(row);
  };
  std::vector<std::thread> helpers;
  const int wanted = std::min(threadCount, rows) - 1;
  for (int i = 0; i < wanted; ++i) {
    try {
      helpers.emplace_back(take);
    } catch (const std::system_error&) {
      break;  // the rows left are done here
    }
  }
  take();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace tovik
