/*
 * Converts between whole seconds, hh:mm:ss text and frame numbers. Each frame conversion is nudged
 * by a small tolerance so that an inexact rate does not move a boundary by one frame.
 */
#include "ui/clip_times.h"

#include <QStringList>
#include <cmath>

namespace tovik::ui {
namespace {
// 29.97 is not exact in a double: a whole number of frames must not become the next one.
constexpr double kTolerance = 1e-6;
}  // namespace

QString FormatHMS(int64_t seconds) {
  return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                           static_cast<long long>(seconds % 3600 / 60), static_cast<long long>(seconds % 60));
}

int64_t SecondsOfHMS(const QString& text) {
  const QStringList parts = text.split(':');
  int64_t seconds = 0;
  // Each colon-separated part multiplies the total so far by sixty, so "1:30" gives 90 and a lone
  // "75" gives 75; a part that is not a number counts as 0.
  for (const QString& part : parts) seconds = seconds * 60 + part.trimmed().toLongLong();
  return seconds;
}

int64_t FirstFrameOfSecond(int64_t seconds, double fps) {
  // Example: at 25 fps, second 3 gives frame 75.
  return static_cast<int64_t>(std::ceil(static_cast<double>(seconds) * fps - kTolerance));
}

int64_t SecondOfFrame(int64_t frame, double fps) {
  // A frame rate of zero or less gives second 0 instead of dividing by it.
  return fps > 0 ? static_cast<int64_t>(std::floor(static_cast<double>(frame) / fps + kTolerance)) : 0;
}

int64_t FramesBeforeSecond(int64_t seconds, double fps) {
  return static_cast<int64_t>(std::floor(static_cast<double>(seconds) * fps + kTolerance));
}

}  // namespace tovik::ui
