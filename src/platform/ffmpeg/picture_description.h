#pragma once
// How a file's pictures were shot and are meant to be shown, as FFmpeg states
// it: the field order (base/field_order.h codes) of a stream or of one decoded
// picture, and the turn its display matrix asks for.
#include <cstdint>

struct AVFrame;
struct AVStream;

namespace tovik {

// The stream's stated field order; 0 when it does not say.
int32_t StreamFieldOrder(const AVStream* stream);
// A decoded picture's own flags: top or bottom field first, else progressive.
int32_t PictureFieldOrder(const AVFrame* frame);

// The clockwise turn (0, 90, 180, 270) that shows the stream upright. A
// matrix turning by another angle gives 0 and sets unusual.
int32_t StreamRotation(const AVStream* stream, bool& unusual);

}  // namespace tovik
