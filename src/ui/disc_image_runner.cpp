/*
 * Runs the disc-image step on a worker thread and hands its end back to the interface thread
 * through the synchronizer's queue. Start joins any earlier worker, clears cancel_ and sets
 * running_; the worker builds the image, keeps only the .cue and .iso names, and queues a call
 * that clears running_ and calls the handler. The destructor sets cancel_ and joins the worker.
 * Queued ends test a weak copy of alive_, so an end that runs after the runner is gone is dropped.
 */
#include "ui/disc_image_runner.h"

#include "core/disc_image_step.h"
#include "core/synchronizer.h"

namespace {

// A text shorter than end is false before compare runs; "a.iso" against ".iso" compares from
// offset 1.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

TDiscImageRunner::TDiscImageRunner(TSynchronizer& synchronizer) : synchronizer_(synchronizer) {}

TDiscImageRunner::~TDiscImageRunner() {
  cancel_ = true;
  if (worker_.joinable()) worker_.join();
}

bool TDiscImageRunner::Wanted(const _VID_ENC_SETTINGS& settings) {
  return settings.bDiscImage && tovik::TypeHasDiscImage(settings.nOutputType);
}

void TDiscImageRunner::Start(const _VID_ENC_SETTINGS& settings, int32_t framesWritten, std::time_t started,
                             EndHandler onEnd) {
  // Must join before worker_ is assigned again, since assigning to a joinable std::thread calls
  // std::terminate.
  if (worker_.joinable()) worker_.join();  // the last step has ended: its end was handed over
  cancel_ = false;
  running_ = true;
  const tovik::DiscImageRequest request{tovik::DiscImageNameOf(settings.szOutputFile), 5, settings.szDiscLabel,
                                        &cancel_};
  std::weak_ptr<bool> alive = alive_;
  worker_ = std::thread([this, settings, framesWritten, started, request, alive, onEnd = std::move(onEnd)] {
    std::vector<std::string> made;
    const bool built = tovik::MakeDiscImageOfConversion(
        settings, tovik::VolumesWrittenSince(settings.szOutputFile, started), framesWritten, request, made);
    std::vector<std::string> images;
    // Every other file the step made is left out of images.
    for (const std::string& file : made)
      if (EndsWith(file, ".cue") || EndsWith(file, ".iso")) images.push_back(file);
    synchronizer_.Queue([this, alive, built, images, onEnd] {
      // The runner is gone: neither running_ nor onEnd may be touched through this.
      if (alive.expired()) return;
      running_ = false;
      onEnd(built, images);
    });
  });
}
