#pragma once
// The progress line of a conversion on a terminal: frames, percent, frames per
// second and the time left, rewritten in place.
#include <chrono>
#include <cstdio>
#include <string>

namespace tovik::cli {

// One progress line for `done` of `total` frames after `elapsedSeconds`.
std::string FormatProgressLine(int done, int total, double elapsedSeconds);

class ProgressBar {
 public:
  explicit ProgressBar(std::FILE* terminal) : terminal_(terminal) {}
  void Update(int done, int total);
  // Draws the final count and ends the line, if a line was drawn.
  void Finish(int done);

 private:
  std::FILE* terminal_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  bool drawn_ = false;
  int total_ = 0;
};

}  // namespace tovik::cli
