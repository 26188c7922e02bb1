#pragma once
// The clip editor's arithmetic of times and frames. Times are whole seconds
// shown as hh:mm:ss; a frame belongs to the second it starts in.
#include <QString>
#include <cstdint>

namespace tovik::ui {

// "%02d:%02d:%02d" of whole seconds.
QString FormatHMS(int64_t seconds);
// Seconds of an "hh:mm:ss" text (each part as typed; blanks count as 0).
int64_t SecondsOfHMS(const QString& text);
// The first frame that starts at or after the second: ceil(seconds * fps).
int64_t FirstFrameOfSecond(int64_t seconds, double fps);
// The second frame starts in: floor(frame / fps).
int64_t SecondOfFrame(int64_t frame, double fps);
// Frames before the second (a clip's bounds): floor(seconds * fps).
int64_t FramesBeforeSecond(int64_t seconds, double fps);

}  // namespace tovik::ui
