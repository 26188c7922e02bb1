#pragma once
// --fill: before any work, the video bit rate that fills the chosen disc with
// what this run converts, or a refusal naming the running time that would fit.
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "base/array.h"
#include "cli/options.h"
#include "core/job.h"
#include "media/video_group.h"

namespace tovik::cli {

// Sets the video bit rate (and the highest rate under it) of `settings` for
// `options.fillDisc` and the frames the run converts (`clips`, or the whole
// group); says the rate unless quiet. False (message shown) when the films do
// not fit even at the type's lowest sensible rate. Nothing to do without --fill.
bool ApplyDiscFill(const Options& options, const TOrvoVideoGroupObject& group, const _Array<_CLIP_INFO>& clips,
                   _VID_ENC_SETTINGS& settings, std::ostream& out);

// The rate that fills `options.fillDisc` with `seconds` of video and
// `extraBytes` more (a menu), said unless quiet; none (message shown) when
// even the type's lowest rate is too much.
std::optional<int> DiscFillRate(const Options& options, int outputType, int audioKbps, double seconds,
                                std::ostream& out, uint64_t extraBytes = 0);

}  // namespace tovik::cli
