#pragma once
// Joining the ticked clips of a clip list into the ranges to convert.
#include "base/array.h"
#include "core/job.h"

// Ticked clips that meet (touching counts) become one range; a clip that meets
// several ranges joins them. Ranges keep the order in which they were formed;
// they are not sorted by time. Clips of no frames are left out.
_Array<_CLIP_INFO> MergeSelectedClips(const _Array<_CLIP_INFO>& clips);
