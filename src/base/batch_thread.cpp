/*
 * Puts the calling thread under SCHED_BATCH at priority zero, ignoring any refusal.
 */
#include "base/batch_thread.h"

#include <pthread.h>
#include <sched.h>

namespace tovik {

void RunAsBatchThread() {
  sched_param parameters{};
  parameters.sched_priority = 0;
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &parameters);
}

}  // namespace tovik
