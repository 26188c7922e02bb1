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

TEST(BackgroundJob, RunsBesideTheCaller) {
  BackgroundJob job;
  std::atomic<bool> callerReached{false};
  std::thread::id jobThread;
  job.Start([&] {
    jobThread = std::this_thread::get_id();
    // Would never end if the job ran inside Start.
    while (!callerReached.load()) std::this_thread::yield();
    return true;
  });
  callerReached.store(true);
  EXPECT_TRUE(job.Wait());
  EXPECT_NE(jobThread, std::this_thread::get_id());
}

}  // namespace
}  // namespace tovik
