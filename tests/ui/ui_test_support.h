#pragma once
// Helpers of the desktop program's tests.
#include <QTest>
#include <chrono>
#include <functional>
#include <memory>

#include "base/aligned_alloc.h"
#include "base/output_type_codes.h"
#include "core/job.h"
#include "core/presets.h"
#include "media/video_group.h"

namespace uitest {

// Lets Qt process events until done() is true or the time is up.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QTest::qWait(5);
  }
  return true;
}

// A new job as the main window makes one: a VCD preset and an empty group.
// The compressor settings blocks a test's dialogs fill are freed with it.
struct NewJob {
  std::unique_ptr<TOrvoVideoGroupObject> group = std::make_unique<TOrvoVideoGroupObject>();
  _VID_CONTROL_BLOCK block = EmptyControlBlock();
  NewJob() {
    block.pSourceGroup = group.get();
    FillPresetForType(kOutputTypeVCD, &block.settings);
  }
  ~NewJob() {
    AlignedFree(block.settings.hCodecState1);
    AlignedFree(block.settings.hCodecState2);
  }
  NewJob(const NewJob&) = delete;
  NewJob& operator=(const NewJob&) = delete;
};

}  // namespace uitest
