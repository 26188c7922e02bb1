#include "platform/ffmpeg/decode_ahead.h"

#include "base/batch_thread.h"

namespace tovik {
namespace {

// Frames decoded ahead of the caller. An MPEG conversion takes three frames
// back to back and then codes them for a while, during which a batch thread
// gets little time: with two the third was often not ready (a DVD conversion
// waited 35-270 ms for frames, with four 10-13 ms).
constexpr size_t kFramesAhead = 4;

}  // namespace

DecodeAhead::~DecodeAhead() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    quit_ = true;
    active_ = false;
    changed_.notify_all();
  }
  if (worker_.joinable()) worker_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  DropDecoded();
}

DecodeStatus DecodeAhead::Receive(AVFrame* frame, bool ahead) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!ahead && decoded_.empty() && !busy_) {
    active_ = false;
    lock.unlock();
    return decodeNext_(frame);
  }
  // Nothing is decoded past the end or a failure until the caller has seen it.
  if (ahead && !active_ && (decoded_.empty() || decoded_.back().status == DecodeStatus::Frame)) {
    active_ = true;
    if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
    changed_.notify_all();
  }
  changed_.wait(lock, [this] { return !decoded_.empty(); });
  Decoded next = decoded_.front();
  decoded_.pop_front();
  if (!ahead) active_ = false;
  changed_.notify_all();
  lock.unlock();
  if (next.frame) {
    av_frame_unref(frame);
    av_frame_move_ref(frame, next.frame);
    av_frame_free(&next.frame);
  }
  return next.status;
}

void DecodeAhead::Pause() {
  std::unique_lock<std::mutex> lock(mutex_);
  active_ = false;
  changed_.wait(lock, [this] { return !busy_; });
}

void DecodeAhead::Stop() {
  Pause();
  std::lock_guard<std::mutex> lock(mutex_);
  DropDecoded();
}

void DecodeAhead::DropDecoded() {
  for (Decoded& entry : decoded_) av_frame_free(&entry.frame);
  decoded_.clear();
}

void DecodeAhead::Work() {
  RunAsBatchThread();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return quit_ || (active_ && decoded_.size() < kFramesAhead); });
    if (quit_) return;
    busy_ = true;
    lock.unlock();
    AVFrame* frame = av_frame_alloc();
    const DecodeStatus status = frame ? decodeNext_(frame) : DecodeStatus::Error;
    if (status != DecodeStatus::Frame) av_frame_free(&frame);
    lock.lock();
    busy_ = false;
    decoded_.push_back({status, frame});
    // After the end or a failure the caller decides what comes next.
    if (status != DecodeStatus::Frame) active_ = false;
    changed_.notify_all();
  }
}

}  // namespace tovik
