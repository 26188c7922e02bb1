#pragma once
// The progress line of a conversion on a terminal: frames, percent, frames per
// second and the time left, rewritten in place. Messages shown meanwhile start
// on a line of their own.
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/messages/messages.h"

namespace tovik::cli {

// One progress line for `done` of `total` frames after `elapsedSeconds`.
std::string FormatProgressLine(int done, int total, double elapsedSeconds);

class ProgressBar {
 public:
  explicit ProgressBar(std::FILE* terminal) : terminal_(terminal) {}
  void Update(int done, int total);
  // Draws the final count and ends the line, if a line was drawn.
  void Finish(int done);
  // Ends a drawn line so that other output does not run into it; the next
  // update draws a fresh one. Safe from any thread.
  void BreakLine();

 private:
  void Draw(int done, int total);

  std::mutex mutex_;
  std::FILE* terminal_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  bool drawn_ = false;
  int total_ = 0;
};

// Passes every message on to `inner`, first ending the progress line for
// anything the terminal prints.
class ProgressAwareBackend : public MessageBackend {
 public:
  ProgressAwareBackend(MessageBackend& inner, ProgressBar& bar) : inner_(inner), bar_(bar) {}
  void Show(const Message& message) override;
  bool Ask(const Message& message) override;

 private:
  MessageBackend& inner_;
  ProgressBar& bar_;
};

}  // namespace tovik::cli
