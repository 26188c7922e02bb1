#pragma once
// Turning checked command-line options into a job: the type's preset with the
// options applied over it, the sources joined in a group, and the clip list.
#include <memory>

#include "cli/options.h"
#include "core/array.h"
#include "core/job.h"
#include "media/video_group.h"

namespace tovik::cli {

// Fills settings from the type's preset and the options. False (message shown)
// when a value does not suit the type or the output name does not fit.
bool BuildSettings(const Options& options, _VID_ENC_SETTINGS& settings);

// False (message shown) when the output names one of the source files, which
// writing would destroy while it is being read.
bool OutputIsNotASource(const std::vector<std::string>& sources, const std::string& output);

// Opens and prepares every source into a new group of the job's frame size and
// rate. Null (message shown) when a source cannot be used.
std::unique_ptr<TOrvoVideoGroupObject> OpenSourceGroup(const std::vector<std::string>& sources,
                                                       const _VID_ENC_SETTINGS& settings);

// Opens and prepares one source; null (message shown) when it cannot be used.
std::unique_ptr<TOrvoVideoObject> OpenPreparedSource(const std::string& path);

// The --clip ranges as frames of a group of `totalFrames` at the job's frame
// rate, merged into the clip list. False (message shown) for a range that
// ends before it starts, covers no frame or reaches past the end.
bool BuildClipList(const std::vector<ClipRange>& ranges, int frameRateIndex, int64_t totalFrames,
                   _Array<_CLIP_INFO>& clips);

}  // namespace tovik::cli
