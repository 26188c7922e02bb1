#pragma once
// TOrvoConvertThread: runs one conversion job on a worker thread. It copies
// the job block, takes the block's encoder or makes one through the maker its
// starter gives (core knows no concrete encoder), reports progress to the starting window
// through the synchronizer, passes on a stop request, and frees itself after
// its OnTerminate handler has run on the interface thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "core/job.h"

class TSynchronizer;
class TOrvoVidEncObject;

class TOrvoConvertThread final {
 public:
  using TerminateHandler = std::function<void(TOrvoConvertThread& thread)>;
  // Makes the encoder of an output type (owned by the thread); null when the
  // type has none.
  using EncoderMaker = TOrvoVidEncObject* (*)(int32_t type);

  // Copies *block and starts the worker. Without a ready-made encoder in the
  // block, makeEncoder makes one. The object deletes itself after onTerminate
  // has run (on the interface thread); the starter must not use its pointer
  // after that.
  TOrvoConvertThread(const _VID_CONTROL_BLOCK* block, TSynchronizer& synchronizer, TerminateHandler onTerminate,
                     EncoderMaker makeEncoder = nullptr);
  TOrvoConvertThread(const TOrvoConvertThread&) = delete;
  TOrvoConvertThread& operator=(const TOrvoConvertThread&) = delete;

  // Stop request from the interface thread; reaches the encoder at its next progress report.
  void RequestStop() { bStop = 1; }

  int32_t nCurFrame = 0;
  int32_t nTotalFrames = 0;
  _VID_CONTROL_BLOCK job;
  uint8_t bOwnsEncoder = 0;
  std::atomic<uint8_t> bStop{0};
  uint8_t bResult = 0;  // valid in OnTerminate
  // Frames the encoder reported written, forwarded or not ("stopped after N frames").
  int32_t nFramesWritten = 0;
  // Copied from the encoder after Encode: where the source ended early (-1:
  // it did not) and the frames the conversion was to write.
  int32_t nSourceEndedAt = -1;
  int32_t nFramesToConvert = 0;

 private:
  ~TOrvoConvertThread();
  void Execute();
  void Terminate();
  static void ProgressHook(TOrvoVidEncObject* encoder, int32_t current, int32_t total);
  static void IdleHook(TOrvoVidEncObject* encoder);

  TSynchronizer& synchronizer_;
  TerminateHandler onTerminate_;
  EncoderMaker makeEncoder_;
  std::thread worker_;
};
