#pragma once
// The desktop program's disc-image step after a disc-type conversion: the
// tools run on a thread of their own, so the window stays responsive, and the
// end is handed to the interface thread. Stop ends the running tool.
#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/job.h"

class TSynchronizer;

class TDiscImageRunner {
 public:
  // images: what to burn (a .cue per volume, or the .iso); empty when not made.
  using EndHandler = std::function<void(bool made, const std::vector<std::string>& images)>;

  explicit TDiscImageRunner(TSynchronizer& synchronizer);
  // Stops a running step and waits for it; its end handler is not called.
  ~TDiscImageRunner();
  TDiscImageRunner(const TDiscImageRunner&) = delete;
  TDiscImageRunner& operator=(const TDiscImageRunner&) = delete;

  // True when the settings ask for an image and their type can have one.
  static bool Wanted(const _VID_ENC_SETTINGS& settings);
  // Makes the image of the conversion of `settings` that started at `started`
  // and wrote `framesWritten` frames; onEnd runs on the interface thread.
  void Start(const _VID_ENC_SETTINGS& settings, int32_t framesWritten, std::time_t started, EndHandler onEnd);
  bool Running() const { return running_; }
  void Stop() { cancel_ = true; }

 private:
  TSynchronizer& synchronizer_;
  std::thread worker_;
  std::atomic<bool> cancel_{false};
  bool running_ = false;
  // Queued ends check it: an end that arrives after this object is gone is dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
