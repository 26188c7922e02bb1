#include "core/job_building.h"

#include <cmath>
#include <filesystem>

#include "core/clip_merge.h"
#include "core/encoder.h"
#include "core/output_types.h"
#include "media/open_video_source.h"
#include "platform/messages/messages.h"

namespace tovik {
namespace {

std::string FormatHMS(int seconds) {
  return FormatMessage("%02d:%02d:%02d", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

}  // namespace

// 720 wide for MPEG-2, SVCD and DVD, else 352.
void ApplyVideoStandard(VideoStandard standard, _VID_ENC_SETTINGS& s) {
  if (standard == VideoStandard::None) return;
  const bool wide = s.nOutputType == kOutputTypeMPEG2 || s.nOutputType == kOutputTypeSVCD ||
                    s.nOutputType == kOutputTypeDVD;
  const bool pal = standard == VideoStandard::PAL;
  s.nWidth = wide ? 720 : 352;
  s.nHeight = pal ? (wide ? 576 : 288) : (wide ? 480 : 240);
  s.nFrameRateIndex = pal ? 3 : 4;
}

bool OutputIsNotASource(const std::vector<std::string>& sources, const std::string& output) {
  for (const std::string& source : sources) {
    std::error_code error;
    if (std::filesystem::equivalent(source, output, error)) {
      ShowError(FormatMessage("The output file '%s' is one of the sources.", output.c_str()));
      return false;
    }
  }
  return true;
}

std::unique_ptr<TOrvoVideoObject> OpenPreparedSource(const std::string& path) {
  bool opened = false;
  std::unique_ptr<TOrvoVideoObject> source(OpenPreparedVideoSource(path.c_str(), &opened));
  if (!source && opened) ShowError("Unknown video format!");
  if (!source && !opened) ShowError(FormatMessage("Can't open '%s', or unknown video format!", path.c_str()));
  return source;
}

std::unique_ptr<TOrvoVideoGroupObject> OpenSourceGroup(const std::vector<std::string>& sources,
                                                       const _VID_ENC_SETTINGS& settings) {
  auto group = std::make_unique<TOrvoVideoGroupObject>();
  for (const std::string& path : sources) {
    std::unique_ptr<TOrvoVideoObject> source = OpenPreparedSource(path);
    if (!source || !group->AddMember(source.get())) return nullptr;
    source.release();  // the group owns it now
  }
  group->UpdateFrameCount();
  group->nWidth = settings.nWidth;
  group->nHeight = settings.nHeight;
  group->dFrameRate = FrameRateOfIndex(settings.nFrameRateIndex);
  return group;
}

bool BuildClipList(const std::vector<ClipRange>& ranges, int frameRateIndex, int64_t totalFrames,
                   _Array<_CLIP_INFO>& clips) {
  const double fps = FrameRateOfIndex(frameRateIndex);
  _Array<_CLIP_INFO> typed(kClipListGrowStep);
  for (const ClipRange& range : ranges) {
    const std::string name = FormatHMS(range.startSeconds) + " - " + FormatHMS(range.endSeconds);
    if (range.endSeconds < range.startSeconds) {
      ShowError("Ending time of clip is earlier than beginning time of clip!");
      return false;
    }
    const auto start = static_cast<int64_t>(std::floor(range.startSeconds * fps));
    const auto end = static_cast<int64_t>(std::floor(range.endSeconds * fps));
    if (end > totalFrames) {
      ShowError("Ending time is larger than total video play time!");
      return false;
    }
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
  clips = MergeSelectedClips(typed);
  return true;
}

}  // namespace tovik
