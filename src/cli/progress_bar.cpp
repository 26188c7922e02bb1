#include "cli/progress_bar.h"

#include <algorithm>

namespace tovik::cli {
namespace {

constexpr int kBarWidth = 30;

std::string FormatDuration(double seconds) {
  const int whole = static_cast<int>(seconds + 0.5);
  return FormatMessage("%d:%02d:%02d", whole / 3600, whole % 3600 / 60, whole % 60);
}

}  // namespace

std::string FormatProgressLine(int done, int total, double elapsedSeconds) {
  const double fraction = total > 0 ? std::clamp(static_cast<double>(done) / total, 0.0, 1.0) : 0.0;
  const int filled = static_cast<int>(fraction * kBarWidth);
  const std::string bar = std::string(filled, '#') + std::string(kBarWidth - filled, '.');
  const double fps = elapsedSeconds > 0.0 ? done / elapsedSeconds : 0.0;
  const std::string left = fps > 0.0 && total >= done ? FormatDuration((total - done) / fps) : "-:--:--";
  return FormatMessage("[%s] %d/%d frames %3d%% %6.1f frames/s %s left", bar.c_str(), done, total,
                       static_cast<int>(fraction * 100.0), fps, left.c_str());
}

void ProgressBar::Update(int done, int total) {
  std::lock_guard lock(mutex_);
  Draw(done, total);
}

void ProgressBar::Draw(int done, int total) {
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // Trailing blanks wipe what a longer previous line left behind.
  std::fprintf(terminal_, "\r%s  ", FormatProgressLine(done, total, elapsed).c_str());
  std::fflush(terminal_);
  drawn_ = true;
  total_ = total;
}

void ProgressBar::Finish(int done) {
  std::lock_guard lock(mutex_);
  if (!drawn_) return;
  Draw(done, total_);
  std::fputc('\n', terminal_);
  std::fflush(terminal_);
  drawn_ = false;
}

void ProgressBar::BreakLine() {
  std::lock_guard lock(mutex_);
  if (!drawn_) return;
  std::fputc('\n', terminal_);
  std::fflush(terminal_);
  drawn_ = false;
}

void ProgressAwareBackend::Show(const Message& message) {
  // Information lines print only when verbose; a blank line for nothing would be worse.
  if (message.kind != MessageKind::Information) bar_.BreakLine();
  inner_.Show(message);
}

bool ProgressAwareBackend::Ask(const Message& message) {
  bar_.BreakLine();
  return inner_.Ask(message);
}

}  // namespace tovik::cli
