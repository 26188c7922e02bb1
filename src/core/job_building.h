#pragma once
// Building a job from what the user chose: the PAL/NTSC rule, the sources
// opened by the wizard's rule and joined in a group, and the clip list from
// times. The command line and the desktop program both build jobs this way.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/array.h"
#include "core/job.h"
#include "media/video_group.h"

namespace tovik {

enum class VideoStandard { None, PAL, NTSC };

// One clip in seconds of the joined sources, as the user gave it; an end
// below 0 means the end of the sources.
struct ClipRange {
  double startSeconds = 0;
  double endSeconds = 0;
};

// The wizard's PAL and NTSC buttons: frame size and rate of the standard for
// the settings' output type. None leaves the settings alone.
void ApplyVideoStandard(VideoStandard standard, _VID_ENC_SETTINGS& settings);

// The standard a source's frame rate belongs to: NTSC for 23.976 frames/s and
// for 29.97, 30, 59.94 or 60 within 1 %; PAL for every other rate.
VideoStandard StandardOfFrameRate(double frameRate);

// For MPEG types when the user named neither a standard nor a rate: the
// standard of the first source, applied as the PAL/NTSC buttons would (a film
// source at 23.976 frames/s keeps its rate with 3:2 pulldown on DVD). keepSize
// leaves a frame size the user gave. Returns the standard applied (None for
// other types or an empty group); the caller then calls FitGroupToSettings.
VideoStandard ApplyStandardOfSource(const TOrvoVideoGroupObject& group, bool keepSize, _VID_ENC_SETTINGS& settings);
// The same for a first source at sourceRate frames/s (the wizard's sources
// are not yet in a group).
VideoStandard ApplyStandardOfFrameRate(double sourceRate, bool keepSize, _VID_ENC_SETTINGS& settings);

// The first source's picture as shown (its pixel shape and turn counted),
// width over height; 0 when it has none of its own (the built-in clip).
double DisplayShapeOfSource(const TOrvoVideoGroupObject& group);

// For MPEG-2, SVCD and DVD when the user did not name an aspect: a first
// source shown at 16:9 or wider (5 % tolerance) gets a 16:9 stream, which
// gives its picture more lines than bars in a 4:3 frame. True when it did;
// the caller then calls FitGroupToSettings.
bool ApplyShapeOfSource(const TOrvoVideoGroupObject& group, _VID_ENC_SETTINGS& settings);
// The same for a first source not yet in a group (the wizard's).
double DisplayShapeOf(const TOrvoVideoObject& source);
bool ApplyShapeOf(const TOrvoVideoObject& firstSource, _VID_ENC_SETTINGS& settings);

// For AVI and Windows Media, which have no PAL/NTSC rule, when the user named
// neither a standard nor a rate: the first source's own rate, the nearest of
// the rate list within 1 %, else half of it (every second frame of a 50, 59.94
// or 60 frames/s source, evenly spaced). Returns the rate index applied,
// 0 when none was (other types, other rates); the caller then calls
// FitGroupToSettings.
int ApplyRateOfSource(const TOrvoVideoGroupObject& group, _VID_ENC_SETTINGS& settings);
// The same for a source's rate (the wizard, before the group is made).
int ApplyRateOfFrameRate(double sourceRate, _VID_ENC_SETTINGS& settings);

// nFitMode that keeps the picture's shape: the group places each member with
// its display proportions and the encoder takes the whole frame.
constexpr int32_t kFitKeepShape = 5;

// How the group treats interlaced members for the job's output type: fields
// kept apart for MPEG-2, SVCD and DVD, made whole for the others.
void FitGroupFieldsToSettings(TOrvoVideoGroupObject& group, const _VID_ENC_SETTINGS& settings);

// The group's frame size, rate, shape keeping and field handling from the job, and its frame
// count at that rate.
void FitGroupToSettings(TOrvoVideoGroupObject& group, const _VID_ENC_SETTINGS& settings);

// Why a source that has to go through the deinterlacer cannot (the filter
// library lacks it, or the pictures are too small for it), to say before any
// file is written; empty when none has to or every one can.
std::string DeinterlacerProblem(const TOrvoVideoGroupObject& group);

// False (message shown) when the output names one of the source files, which
// writing would destroy while it is being read.
bool OutputIsNotASource(const std::vector<std::string>& sources, const std::string& output);

// Opens and prepares one source; null (message shown) when it cannot be used.
std::unique_ptr<TOrvoVideoObject> OpenPreparedSource(const std::string& path);

// Opens and prepares every source into a new group of the job's frame size and
// rate. Null (message shown) when a source cannot be used.
std::unique_ptr<TOrvoVideoGroupObject> OpenSourceGroup(const std::vector<std::string>& sources,
                                                       const _VID_ENC_SETTINGS& settings);

// The clip ranges as frames of a group of `totalFrames` at the job's frame
// rate, merged into the clip list. False (message shown) for a range that
// ends before it starts, covers no frame or reaches past the end (the message
// then names the sources' length).
bool BuildClipList(const std::vector<ClipRange>& ranges, int frameRateIndex, int64_t totalFrames,
                   _Array<_CLIP_INFO>& clips);

}  // namespace tovik
