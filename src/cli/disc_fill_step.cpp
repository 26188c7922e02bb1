/*
 * Turns --fill into a video bit rate before any work is done. DiscFillRate asks PlanDiscFill for
 * the rate that fills the disc and either prints it or shows the too-long refusal. ApplyDiscFill
 * counts the frames to convert and writes the rate into the settings. It then reports only those
 * settings findings that the new rate adds.
 */
#include "cli/disc_fill_step.h"

#include <algorithm>

#include "core/disc_fill.h"
#include "core/output_types.h"
#include "core/settings_check.h"
#include "platform/messages/messages.h"

namespace tovik::cli {

std::optional<int> DiscFillRate(const Options& options, int outputType, int audioKbps, double seconds,
                                std::ostream& out, uint64_t extraBytes) {
  // Requires fillDisc to be set: ApplyDiscFill checks it, and any other caller must too.
  const _DISC_SIZE& disc = *options.fillDisc;
  const _DISC_FILL_PLAN plan = PlanDiscFill(outputType, audioKbps, seconds, disc, extraBytes);
  if (!plan.bFits) {
    ShowError(TooLongForDiscText(plan, seconds, disc));
    return std::nullopt;
  }
  if (!options.quiet)
    out << FormatMessage("Fill %s: video at %d kbit/s%s for %s, the image about %.0f MB.\n", disc.name.c_str(),
                         plan.nVideoBitrate, plan.bCapped ? " (the type's highest)" : "",
                         RunningTimeText(seconds).c_str(), plan.nExpectedBytes / (1024.0 * 1024.0))
        << std::flush;
  return plan.nVideoBitrate;
}

bool ApplyDiscFill(const Options& options, const TOrvoVideoGroupObject& group, const _Array<_CLIP_INFO>& clips,
                   _VID_ENC_SETTINGS& settings, std::ostream& out) {
  if (!options.fillDisc) return true;
  int64_t frames = 0;
  // Each clip adds its end minus its start: a clip from 100 to 250 adds 150 frames.
  for (uint32_t i = 0; i < clips.Count(); ++i) frames += clips[i].nEndFrame - clips[i].nStartFrame;
  // No clips means the whole group.
  if (clips.Count() == 0) frames = group.nFrameCount;
  const double seconds = static_cast<double>(frames) / FrameRateOfIndex(settings.nFrameRateIndex);
  const std::optional<int> rate = DiscFillRate(options, settings.nOutputType,
                                               AudioBitrateOfIndex(settings.nAudioBitrateIndex), seconds, out);
  if (!rate) return false;
  // Checked before the rate changes, so that findings already reported are not repeated.
  const std::vector<SettingsFinding> before = CheckSettings(settings);
  settings.nVideoBitrate = *rate;
  // The highest rate is raised to at least the new rate and never lowered.
  settings.nMaxVideoBitrate = std::max(settings.nMaxVideoBitrate, *rate);
  settings.nVolumeMode = 0;  // one disc, one image
  // What the chosen rate adds (a VCD above its standard rate) was not said yet.
  std::vector<SettingsFinding> added;
  // A finding counts as new when no earlier finding has the same text.
  for (const SettingsFinding& finding : CheckSettings(settings))
    if (std::none_of(before.begin(), before.end(), [&](const SettingsFinding& b) { return b.text == finding.text; }))
      added.push_back(finding);
  return ReportSettingsFindings(added);
}

}  // namespace tovik::cli
