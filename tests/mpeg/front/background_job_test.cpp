#include "mpeg/front/background_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tovik {
namespace {

TEST(BackgroundJob, EachWaitGivesItsJobsResult) {
  BackgroundJob job;
  EXPECT_TRUE(job.Wait()) << "nothing started";
  for (const bool result : {true, false, false, true}) {
    int runs = 0;
    job.Start([&] {
      ++runs;
      return result;
    });
    EXPECT_EQ(job.Wait(), result);
    EXPECT_EQ(runs, 1);
  }
  EXPECT_TRUE(job.Wait()) << "a result is given once";
}

TEST(BackgroundJob, RunsBesideTheCallerOnceBegun) {
  BackgroundJob job;
  std::atomic<bool> begun{false}, callerReached{false};
  std::thread::id jobThread;
  job.Start([&] {
    jobThread = std::this_thread::get_id();
    begun.store(true);
    // Would never end if the job ran inside Start.
    while (!callerReached.load()) std::this_thread::yield();
    return true;
  });
  // A job not yet begun when the caller waits is run by the caller instead.
  while (!begun.load()) std::this_thread::yield();
  callerReached.store(true);
  EXPECT_TRUE(job.Wait());
  EXPECT_NE(jobThread, std::this_thread::get_id());
}

}  // namespace
}  // namespace tovik
