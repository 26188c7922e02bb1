#pragma once
// Decodes the next pictures of an input on a thread of its own while the
// caller converts and encodes the one before: reading front to back then
// costs the caller little more than taking finished frames. Only reads that
// carry on from the previous one decode ahead; after a jump the caller
// decodes on its own thread until it reads on again.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/ffmpeg/media_input.h"

namespace tovik {

class DecodeAhead {
 public:
  explicit DecodeAhead(MediaInput& input) : input_(input) {}
  ~DecodeAhead();
  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // The input's next frame, as MediaInput::ReceiveFrame gives it. With
  // ahead, the thread goes on decoding the frames after it.
  DecodeStatus Receive(AVFrame* frame, bool ahead);
  // Stops decoding ahead and keeps what was decoded: the caller may then
  // look at the input's index.
  void Pause();
  // Stops decoding ahead and drops what was decoded ahead: the caller may
  // then seek or close the input.
  void Stop();

 private:
  struct Decoded {
    DecodeStatus status;
    AVFrame* frame;
  };
  void Work();
  // Frees the frames decoded ahead; the lock is held.
  void DropDecoded();

  MediaInput& input_;
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Decoded> decoded_;
  // The worker should keep the queue full.
  bool active_ = false;
  // The worker is inside the input: the caller must not touch it.
  bool busy_ = false;
  bool quit_ = false;
};

}  // namespace tovik
