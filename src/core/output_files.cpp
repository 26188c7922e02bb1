/*
 * Works out the file names a conversion writes, volume by volume, and which of them exist.
 * ClaimOutputFiles runs before converting: it collects the existing files, refuses folders, asks
 * once, removes stale later volumes and marks the settings so the engines do not ask again.
 * PresentOutputFiles lists what a run left on disk.
 */
#include "core/output_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/output_type_codes.h"
#include "core/output_types.h"
#include "platform/messages/messages.h"

namespace tovik {
namespace {

// "_%02d" reaches three digits at volume 100; no run goes beyond this.
constexpr int kLastVolume = 999;
// nAviAudioMode of sound written to a WAV file beside the AVI.
constexpr int32_t kAviSoundInWavFile = 1;

// The name up to its last extension; only a "." in the file's own name starts one.
std::string WithoutExtension(const std::string& name) {
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find_last_of('.');
  // A dot before the last slash belongs to a folder, so "/a/b.c/movie" keeps its whole name.
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return hasExtension ? name.substr(0, dot) : name;
}

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace

std::string JoinNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

std::string OutputNameWithExtension(const std::string& path, int type) {
  const TOutputTypeInfo* info = FindOutputType(type);
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  // A trailing dot counts as no extension, so "movie." gets the type's extension appended. A path
  // ending in a slash is returned unchanged because its file part is empty.
  const bool hasExtension = dot != std::string::npos && dot + 1 < name.size();
  if (path.empty() || name.empty() || !info || hasExtension) return path;
  return path + info->szExtension;
}

std::string OutputVolumeName(const std::string& firstName, int volume, int type) {
  if (volume <= 1) return firstName;
  const TOutputTypeInfo* info = FindOutputType(type);
  // The type's extension replaces the name's own: "clip.mpeg" as volume 2 of an MPEG type becomes
  // "clip_02.mpg", and volume 100 becomes "clip_100.mpg".
  return WithoutExtension(firstName) + FormatMessage("_%02d", volume) + (info ? info->szExtension : "");
}

std::vector<std::string> OutputVolumeFiles(const _VID_ENC_SETTINGS& s, int volume) {
  if (s.nOutputType != kOutputTypeAVI) return {OutputVolumeName(s.szOutputFile, volume, s.nOutputType)};
  // Example: "movie.xyz" gives "movie.avi" for volume 1 and "movie_03.avi" for volume 3, each with
  // a matching ".wav" in WAV mode.
  const std::string stem = WithoutExtension(s.szOutputFile) + (volume > 1 ? FormatMessage("_%02d", volume) : "");
  std::vector<std::string> files{stem + ".avi"};
  if (s.nAviAudioMode == kAviSoundInWavFile) files.push_back(stem + ".wav");
  return files;
}

std::vector<std::string> ExistingOutputFiles(const _VID_ENC_SETTINGS& s) {
  std::vector<std::string> existing;
  // Unlike PresentOutputFiles, every possible volume is checked without stopping at a gap, so a
  // stale volume past a missing one is still found.
  const int lastVolume = VolumeLimitMB(s) > 0.0 ? kLastVolume : 1;
  for (int volume = 1; volume <= lastVolume; ++volume)
    for (const std::string& name : OutputVolumeFiles(s, volume))
      if (Exists(name)) existing.push_back(name);
  return existing;
}

OutputClaim ClaimOutputFiles(_VID_ENC_SETTINGS& s) {
  OutputClaim claim;
  claim.existing = ExistingOutputFiles(s);
  // Files are replaced, never folders (an empty one would go without a word).
  for (const std::string& name : claim.existing) {
    std::error_code error;
    if (std::filesystem::is_directory(name, error)) {
      ShowError(FormatMessage("%s is a folder, not a file: choose another output name.", name.c_str()));
      // Returns before any question, with result still Failed and existing already filled.
      return claim;
    }
  }
  if (!claim.existing.empty() && !s.bNoOverwritePrompt) {
    const char* format = claim.existing.size() == 1 ? "%s already exists\nOverwrite ?" : "%s already exist\nOverwrite ?";
    if (!AskYesNo(FormatMessage(format, JoinNames(claim.existing).c_str()), "Select Output")) {
      claim.result = ClaimResult::Declined;
      return claim;
    }
  }
  const std::vector<std::string> firstVolume = OutputVolumeFiles(s, 1);
  for (const std::string& name : claim.existing) {
    // The first volume's files are replaced when they are written.
    if (std::find(firstVolume.begin(), firstVolume.end(), name) != firstVolume.end()) continue;
    std::error_code error;
    // remove returns false without an error when the file is already gone, which is not treated as
    // a failure.
    if (!std::filesystem::remove(name, error) && error) {
      ShowError(FormatMessage("Can't remove the old volume %s (%s).", name.c_str(), error.message().c_str()));
      return claim;
    }
  }
  // This changes the caller's settings, so later checks in the same job skip the question.
  s.bNoOverwritePrompt = 1;
  claim.result = ClaimResult::Accepted;
  return claim;
}

std::vector<std::string> PresentOutputFiles(const _VID_ENC_SETTINGS& s) {
  std::vector<std::string> present;
  for (int volume = 1; volume <= kLastVolume; ++volume) {
    const std::vector<std::string> files = OutputVolumeFiles(s, volume);
    // Volume 1 is always looked at; the first later volume without its main file ends the search.
    if (volume > 1 && !Exists(files.front())) break;  // volumes are written in order
    for (const std::string& name : files)
      if (Exists(name)) present.push_back(name);
  }
  return present;
}

}  // namespace tovik
