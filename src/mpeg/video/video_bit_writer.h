#pragma once
// The engine's video bit writer: the video encoder writes its elementary
// stream into it and the multiplexer drains it.
#include "mpeg/mux/bit_writer.h"

namespace tovik {

BitWriter& VideoBitWriter();

}  // namespace tovik
