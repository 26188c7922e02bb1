#include "cli/wmv_profile_option.h"

#include <strings.h>

#include <string>
#include <vector>

#include "base/output_type_codes.h"
#include "cli/run.h"
#include "platform/messages/messages.h"
#include "writers/wmv/wmv_profiles.h"

namespace tovik::cli {
namespace {

// Good pictures at a size and rate every computer plays.
constexpr int32_t kGeneralUseProfile = 6;

bool IsWindowsMedia(int type) { return type == kOutputTypeWMV || type == kOutputTypeASF; }

std::string ProfileLine(int32_t index) {
  const _WMV_PROFILE& p = *FindWmvProfile(index);
  return FormatMessage("%2d  %-40s %5d kbit/s  %3d x %-3d  sound %3d kbit/s, %5d Hz, %s\n", index, p.szName,
                       p.nVideoKbps, p.nWidth, p.nHeight, p.nAudioKbps, p.nSampleRate,
                       p.nChannels == 1 ? "mono" : "stereo");
}

std::string ProfileTable() {
  std::string table;
  for (int32_t i = 0; i < WmvProfileCount(); ++i) table += ProfileLine(i);
  return table;
}

// An index, or a name in any letter case; -1 when it names no profile.
int32_t FindProfile(const std::string& text) {
  std::vector<std::string> names;
  WmvListProfiles(names);
  char* end = nullptr;
  const long index = std::strtol(text.c_str(), &end, 10);
  if (!text.empty() && !*end) return index >= 0 && index < long(names.size()) ? int32_t(index) : -1;
  for (size_t i = 0; i < names.size(); ++i)
    if (strcasecmp(names[i].c_str(), text.c_str()) == 0) return int32_t(i);
  return -1;
}

}  // namespace

bool ApplyWmvProfile(const Options& options, _VID_ENC_SETTINGS& s) {
  if (!IsWindowsMedia(s.nOutputType)) {
    if (!options.wmvProfile) return true;
    ShowError("--profile applies to the wmv and asf types only.");
    return false;
  }
  std::vector<std::string> names;
  WmvListProfiles(names);
  if (names.empty()) {
    ShowError("This build cannot write Windows Media files.");
    return false;
  }
  const int32_t index = options.wmvProfile ? FindProfile(*options.wmvProfile) : kGeneralUseProfile;
  if (index < 0) {
    ShowError(FormatMessage("There is no Windows Media profile '%s'. The profiles are:\n%s",
                            options.wmvProfile->c_str(), ProfileTable().c_str()));
    return false;
  }
  // The profile codes the pictures: a size or bit rate of the user's would
  // be silently replaced by its own.
  if (options.width || options.videoBitrate) {
    ShowError(FormatMessage("A Windows Media profile sets its own frame size and video bit rate: %s is not used "
                            "for %s. Choose the profile that fits (--list-profiles).",
                            options.width ? "--size" : "--video-bitrate", s.nOutputType == kOutputTypeASF ? "asf" : "wmv"));
    return false;
  }
  s.nWmvProfileIndex = index;
  s.nWidth = FindWmvProfile(index)->nWidth;
  s.nHeight = FindWmvProfile(index)->nHeight;
  return true;
}

void ReportChosenWmvProfile(const Options& options, const _VID_ENC_SETTINGS& s, std::ostream& out) {
  if (options.wmvProfile || !IsWindowsMedia(s.nOutputType) || !FindWmvProfile(s.nWmvProfileIndex)) return;
  out << FormatMessage("Windows Media profile %d: %s (--profile chooses another).\n", s.nWmvProfileIndex,
                       FindWmvProfile(s.nWmvProfileIndex)->szName);
}

int ListWmvProfiles(std::ostream& out) {
  std::vector<std::string> names;
  WmvListProfiles(names);
  if (names.empty()) {
    ShowError("This build cannot write Windows Media files.");
    return kExitFailed;
  }
  out << ProfileTable();
  return kExitSuccess;
}

}  // namespace tovik::cli
