/*
 * Turns the user's choices into job settings and a source group. It picks PAL or NTSC from a
 * source's frame rate, a listed rate for AVI and Windows Media, and 16:9 for wide MPEG-2 sources.
 * It also opens sources into a group and converts clip times to frame ranges. The Apply functions
 * change only the settings; the group follows them once FitGroupToSettings runs afterwards. Errors
 * are shown with ShowError and reported as false or null.
 */
#include "core/job_building.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "core/clip_merge.h"
#include "core/encoder.h"
#include "core/output_types.h"
#include "core/presets.h"
#include "media/open_video_source.h"
#include "platform/messages/messages.h"

namespace tovik {
namespace {

// "HH:MM:SS", with ".FF" hundredths when the time has them.
std::string FormatHMS(double seconds) {
  // Rounds to the nearest hundredth first: 75.456 s becomes 7546 hundredths and prints
  // "00:01:15.46", while 90 s prints "00:01:30" with no fraction.
  const auto hundredths = static_cast<int64_t>(std::floor(seconds * 100.0 + 0.5));
  const auto whole = static_cast<int>(hundredths / 100);
  std::string text = FormatMessage("%02d:%02d:%02d", whole / 3600, whole % 3600 / 60, whole % 60);
  if (hundredths % 100) text += FormatMessage(".%02d", static_cast<int>(hundredths % 100));
  return text;
}

// Frames before a time; a hair of tolerance so that 1.2 s at 25 frames/s is frame 30.
int64_t FrameAt(double seconds, double fps) { return static_cast<int64_t>(std::floor(seconds * fps + 1e-6)); }

// Why a path that no reader opened is no video, in the user's terms.
std::string WhyNotAVideo(const std::string& path) {
  struct stat info {};
  // Checks run from the most basic up: a missing path, a folder, no read permission, then an empty
  // file. errno is read right after the call that failed.
  if (::stat(path.c_str(), &info) != 0) return errno == ENOENT ? "no such file" : std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return "a folder";
  if (::access(path.c_str(), R_OK) != 0) return std::strerror(errno);
  if (info.st_size == 0) return "empty file";
  return "not a video file";
}

}  // namespace

// 720 wide for MPEG-2 and DVD, 480 for SVCD (its standard size), else 352.
void ApplyVideoStandard(VideoStandard standard, _VID_ENC_SETTINGS& s) {
  if (standard == VideoStandard::None) return;
  const bool full = IsMPEG2OutputType(s.nOutputType);
  const bool pal = standard == VideoStandard::PAL;
  // Example: an MPEG-2 job at PAL gives 720x576 at index 3 (25 frames/s in the rate table); an
  // MPEG-1 job at NTSC gives 352x240 at index 4 (29.97).
  s.nWidth = s.nOutputType == kOutputTypeSVCD ? 480 : full ? 720 : 352;
  s.nHeight = pal ? (full ? 576 : 288) : (full ? 480 : 240);
  s.nFrameRateIndex = pal ? 3 : 4;
}

namespace {

constexpr double kFilmRate = 24000.0 / 1001;

// Film is stated exactly (24 frames/s is a rate of its own); video rates of
// variable-rate files wander around their nominal value.
bool IsFilmRate(double frameRate) { return std::fabs(frameRate - kFilmRate) <= 0.0005 * kFilmRate; }

}  // namespace

VideoStandard StandardOfFrameRate(double frameRate) {
  // Film is tested first, with a 0.05 % window. 24.0 is 0.024 away from 23.976, beyond the 0.012
  // allowed, and matches no NTSC rate, so it counts as PAL.
  if (IsFilmRate(frameRate)) return VideoStandard::NTSC;
  for (const double ntsc : {30000.0 / 1001, 30.0, 60000.0 / 1001, 60.0})
    if (std::fabs(frameRate - ntsc) <= 0.01 * ntsc) return VideoStandard::NTSC;
  return VideoStandard::PAL;
}

VideoStandard ApplyStandardOfSource(const TOrvoVideoGroupObject& group, bool keepSize, _VID_ENC_SETTINGS& s) {
  if (group.Members.Empty()) return VideoStandard::None;
  return ApplyStandardOfFrameRate(group.Members[0]->dFrameRate, keepSize, s);
}

VideoStandard ApplyStandardOfFrameRate(double rate, bool keepSize, _VID_ENC_SETTINGS& s) {
  if (!IsMPEGOutputType(s.nOutputType)) return VideoStandard::None;
  const VideoStandard standard = StandardOfFrameRate(rate);
  // The size is saved before ApplyVideoStandard overwrites it, so keepSize can restore the user's
  // size while the rate still follows the standard.
  const int32_t width = s.nWidth, height = s.nHeight;
  ApplyVideoStandard(standard, s);
  if (keepSize) {
    s.nWidth = width;
    s.nHeight = height;
  }
  // On DVD a film source keeps 23.976 (index 1) with 3:2 pulldown, replacing the NTSC index 4 just
  // set; the returned standard stays NTSC.
  if (s.nOutputType == kOutputTypeDVD && IsFilmRate(rate)) {
    s.nFrameRateIndex = 1;
    s.bPulldown32 = 1;
  }
  return standard;
}

int ApplyRateOfSource(const TOrvoVideoGroupObject& group, _VID_ENC_SETTINGS& s) {
  return group.Members.Empty() ? 0 : ApplyRateOfFrameRate(group.Members[0]->dFrameRate, s);
}

int ApplyRateOfFrameRate(double rate, _VID_ENC_SETTINGS& s) {
  // DV's rate goes with its frame size, not with the source.
  if (IsMPEGOutputType(s.nOutputType) || IsDvJob(s)) return 0;
  // Example: 50 frames/s is nearest to 30 but 20 away, beyond the 0.5 allowed, so 25 is tried and
  // matches index 3. In the same way 59.94 falls back to 29.97, index 4.
  for (const double wanted : {rate, rate / 2}) {
    // The nearest of the list: 30 and 29.97 are only 0.1 % apart.
    int nearest = 0;
    // nearest starts at 0, so index 1 always takes it first; on a tie the lower index stays.
    for (int index = 1; index <= kFrameRateIndexCount; ++index)
      if (!nearest || std::fabs(wanted - FrameRateOfIndex(index)) < std::fabs(wanted - FrameRateOfIndex(nearest)))
        nearest = index;
    if (std::fabs(wanted - FrameRateOfIndex(nearest)) <= 0.01 * wanted) {
      s.nFrameRateIndex = nearest;
      return nearest;
    }
  }
  return 0;
}

double DisplayShapeOfSource(const TOrvoVideoGroupObject& group) {
  return group.Members.Empty() ? 0.0 : DisplayShapeOf(*group.Members[0]);
}

double DisplayShapeOf(const TOrvoVideoObject& source) {
  if (source.dSampleAspect <= 0.0 || source.nWidth <= 0 || source.nHeight <= 0) return 0.0;
  // Example: 720x576 with a sample aspect of 64/45 gives 1024/576, about 1.778 (16:9); turned 90
  // or 270 degrees it becomes 0.5625.
  const double shape = source.nWidth * source.dSampleAspect / source.nHeight;
  return source.nRotation == 90 || source.nRotation == 270 ? 1.0 / shape : shape;
}

bool ApplyShapeOfSource(const TOrvoVideoGroupObject& group, _VID_ENC_SETTINGS& settings) {
  return !group.Members.Empty() && ApplyShapeOf(*group.Members[0], settings);
}

bool ApplyShapeOf(const TOrvoVideoObject& firstSource, _VID_ENC_SETTINGS& settings) {
  // The threshold is about 1.689. A narrower source, or one with shape 0, leaves nAspectCode as it
  // was rather than setting 4:3.
  if (!IsMPEG2OutputType(settings.nOutputType) || DisplayShapeOf(firstSource) < 16.0 / 9.0 * 0.95) return false;
  settings.nAspectCode = kAspectCode16x9;
  return true;
}

void FitGroupFieldsToSettings(TOrvoVideoGroupObject& group, const _VID_ENC_SETTINGS& settings) {
  group.nRequestedFieldOrder = settings.nFieldOrder;
  // MPEG-2 pictures keep both fields; pulldown's film frames are whole pictures.
  group.bInterlacedOutput = IsMPEG2OutputType(settings.nOutputType) && !settings.bPulldown32 ? 1 : 0;
  group.nDeinterlace = settings.nDeinterlace;
}

void FitGroupToSettings(TOrvoVideoGroupObject& group, const _VID_ENC_SETTINGS& settings) {
  group.nWidth = settings.nWidth;
  group.nHeight = settings.nHeight;
  // An invalid rate index gives the group a rate of 0.0.
  group.dFrameRate = FrameRateOfIndex(settings.nFrameRateIndex);
  group.bKeepShape = settings.nFitMode == kFitKeepShape ? 1 : 0;
  group.dDisplayAspect = OutputDisplayAspect(settings);
  FitGroupFieldsToSettings(group, settings);
  // Members at another rate fill their duration at the group's rate.
  group.UpdateFrameCount();
}

std::string DeinterlacerProblem(const TOrvoVideoGroupObject& group) {
  std::string error;
  if (group.DeinterlacerStarts(error)) return {};
  return "The interlaced source cannot be made progressive: " + error;
}

bool OutputIsNotASource(const std::vector<std::string>& sources, const std::string& output) {
  for (const std::string& source : sources) {
    std::error_code error;
    // With the error_code overload, a path that does not exist yet compares as not equivalent
    // instead of throwing. A new output therefore passes, and only an existing file that is one of
    // the sources is refused.
    if (std::filesystem::equivalent(source, output, error)) {
      ShowError(FormatMessage("The output file '%s' is one of the sources.", output.c_str()));
      return false;
    }
  }
  return true;
}

std::unique_ptr<TOrvoVideoObject> OpenPreparedSource(const std::string& path) {
  bool opened = false;
  // opened separates a file that some reader opened but could not use (short message) from one
  // that no reader opened, where WhyNotAVideo adds the cause.
  std::unique_ptr<TOrvoVideoObject> source(OpenPreparedVideoSource(path.c_str(), &opened));
  if (!source && opened) ShowError("Unknown video format!");
  if (!source && !opened)
    ShowError(FormatMessage("Can't open '%s', or unknown video format! (%s)", path.c_str(),
                            WhyNotAVideo(path).c_str()));
  return source;
}

std::unique_ptr<TOrvoVideoGroupObject> OpenSourceGroup(const std::vector<std::string>& sources,
                                                       const _VID_ENC_SETTINGS& settings) {
  auto group = std::make_unique<TOrvoVideoGroupObject>();
  for (const std::string& path : sources) {
    std::unique_ptr<TOrvoVideoObject> source = OpenPreparedSource(path);
    // When AddMember refuses, source still owns the object and frees it on return; release runs
    // only after the group has accepted it.
    if (!source || !group->AddMember(source.get())) return nullptr;
    source.release();  // the group owns it now
  }
  // The group is fitted once every member is in, so the frame count covers them all.
  FitGroupToSettings(*group, settings);
  return group;
}

bool BuildClipList(const std::vector<ClipRange>& ranges, int frameRateIndex, int64_t totalFrames,
                   _Array<_CLIP_INFO>& clips) {
  const double fps = FrameRateOfIndex(frameRateIndex);
  _Array<_CLIP_INFO> typed(kClipListGrowStep);
  for (const ClipRange& range : ranges) {
    // A negative end stands for the end of the sources, at totalFrames / fps seconds: 250 frames
    // at 25 frames/s end at 10 s.
    const bool toTheEnd = range.endSeconds < 0;
    const double endSeconds = toTheEnd ? static_cast<double>(totalFrames) / fps : range.endSeconds;
    const std::string name = FormatHMS(range.startSeconds) + " - " + FormatHMS(endSeconds);
    // Example: a clip from 12 s to the end of those 10 s ends before it starts, and the message
    // gives the sources' length.
    if (endSeconds < range.startSeconds) {
      ShowError(toTheEnd ? "Beginning time is larger than total video play time! (the sources last " +
                               FormatHMS(endSeconds) + ")"
                         : "Ending time of clip is earlier than beginning time of clip!");
      return false;
    }
    const int64_t start = FrameAt(range.startSeconds, fps);
    const int64_t end = toTheEnd ? totalFrames : FrameAt(range.endSeconds, fps);
    if (end > totalFrames) {
      ShowError("Ending time is larger than total video play time! (the sources last " +
                FormatHMS(static_cast<double>(totalFrames) / fps) + ")");
      return false;
    }
    // Example: 1.00 s to 1.02 s at 25 frames/s gives frames 25 and 25 (1.02 * 25 = 25.5, floored),
    // so nothing is covered.
    if (end == start) {
      // An empty list would mean the whole source: refuse rather than convert everything.
      ShowError(FormatMessage("The clip %s covers no frame.", name.c_str()));
      return false;
    }
    _CLIP_INFO clip{};
    clip.nStartFrame = static_cast<uint32_t>(start);
    clip.nEndFrame = static_cast<uint32_t>(end);
    clip.bSelected = 1;
    SetClipName(clip, name);
    typed.Add(clip);
  }
  // clips is replaced only after every range has passed; on any refusal it keeps its old contents.
  clips = MergeSelectedClips(typed);
  return true;
}

}  // namespace tovik
