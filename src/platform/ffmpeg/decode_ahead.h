#pragma once
// Decodes the next pictures of a stream on a thread of its own while the
// caller converts and encodes the one before: reading front to back then
// costs the caller little more than taking finished frames. Only reads that
// carry on from the previous one decode ahead; after a jump the caller
// decodes on its own thread until it reads on again.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/ffmpeg/media_input.h"

namespace tovik {

class DecodeAhead {
 public:
  // decodeNext decodes the stream's next picture into a frame; it runs on
  // the caller's thread or on the one of this class, never on both at once.
  using DecodeNext = std::function<DecodeStatus(AVFrame*)>;
  explicit DecodeAhead(DecodeNext decodeNext) : decodeNext_(std::move(decodeNext)) {}
  ~DecodeAhead();
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // The stream's next frame, as decodeNext gives it. With
  // ahead, the thread goes on decoding the frames after it.
  DecodeStatus Receive(AVFrame* frame, bool ahead);
  // Stops decoding ahead and keeps what was decoded: the caller may then
  // look at what decodeNext changes (an index, counters).
  void Pause();
  // Stops decoding ahead and drops what was decoded ahead: the caller may
  // then seek or close the stream.
  void Stop();

 private:
  struct Decoded {
    DecodeStatus status;
    AVFrame* frame;
  };
  void Work();
  // Frees the frames decoded ahead; the lock is held.
  void DropDecoded();

  DecodeNext decodeNext_;
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Decoded> decoded_;
  // The worker should keep the queue full.
  bool active_ = false;
  // The worker is inside decodeNext: the caller must not touch the stream.
  bool busy_ = false;
  bool quit_ = false;
};

}  // namespace tovik
