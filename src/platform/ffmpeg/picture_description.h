#pragma once
// How a file's pictures were shot and are meant to be shown, as FFmpeg states
// it: the field order (base/field_order.h codes) of a stream or of one decoded
// picture, the turn its display matrix asks for, and whether a decoded
// picture's planes can be handed on as they are.
#include <cstdint>
#include <vector>

#include "base/planar_picture.h"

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

// The colour matrix code as the stream stored it. A damaged stream can carry
// a code beyond the enumeration's range, which must not be loaded as the enum.
int ColourMatrixCode(const AVFrame* frame);

// The decoded picture's planes, where they are studio-range BT.601 4:2:0 of
// width x height; any other matrix, range or layout needs the 32-bit path's
// conversion. The 4:1:1 chroma of interlaced pictures (NTSC DV) is made
// 4:2:0 field by field into `chroma` (which then holds Cb and Cr), because
// the 32-bit path's progressive filters would mix the fields' colour.
bool StudioPlanes(const AVFrame* frame, int32_t width, int32_t height, std::vector<uint8_t>& chroma,
                  PlanarPicture& picture);

}  // namespace tovik
