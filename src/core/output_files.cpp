#include "core/output_files.h"

#include <filesystem>
#include <system_error>

#include "core/output_types.h"
#include "platform/messages/messages.h"

namespace tovik {
namespace {

// "_%02d" reaches three digits at volume 100; no run goes beyond this.
constexpr int kLastVolume = 999;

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

std::string OutputVolumeName(const std::string& firstName, int volume, int type) {
  if (volume <= 1) return firstName;
  // Only a "." in the file's own name starts its extension.
  const size_t slash = firstName.find_last_of('/');
  const size_t dot = firstName.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const TOutputTypeInfo* info = FindOutputType(type);
  return (hasExtension ? firstName.substr(0, dot) : firstName) + FormatMessage("_%02d", volume) +
         (info ? info->szExtension : "");
}

std::vector<std::string> ExistingOutputFiles(const _VID_ENC_SETTINGS& s) {
  std::vector<std::string> existing;
  const std::string first = s.szOutputFile;
  if (Exists(first)) existing.push_back(first);
  if (VolumeLimitMB(s) <= 0.0) return existing;
  for (int volume = 2; volume <= kLastVolume; ++volume) {
    const std::string name = OutputVolumeName(first, volume, s.nOutputType);
    if (Exists(name)) existing.push_back(name);
  }
  return existing;
}

OutputClaim ClaimOutputFiles(_VID_ENC_SETTINGS& s) {
  OutputClaim claim;
  claim.existing = ExistingOutputFiles(s);
  if (!claim.existing.empty() && !s.bNoOverwritePrompt) {
    const char* format = claim.existing.size() == 1 ? "%s already exists\nOverwrite ?" : "%s already exist\nOverwrite ?";
    if (!AskYesNo(FormatMessage(format, JoinNames(claim.existing).c_str()), "Select Output")) {
      claim.result = ClaimResult::Declined;
      return claim;
    }
  }
  const std::string first = s.szOutputFile;
  for (const std::string& name : claim.existing) {
    if (name == first) continue;  // replaced when it is written
    std::error_code error;
    if (!std::filesystem::remove(name, error) && error) {
      ShowError(FormatMessage("Can't remove the old volume %s (%s).", name.c_str(), error.message().c_str()));
      return claim;
    }
  }
  s.bNoOverwritePrompt = 1;
  claim.result = ClaimResult::Accepted;
  return claim;
}

std::vector<std::string> PresentOutputFiles(const _VID_ENC_SETTINGS& s) {
  std::vector<std::string> present;
  const std::string first = s.szOutputFile;
  if (Exists(first)) present.push_back(first);
  for (int volume = 2; volume <= kLastVolume; ++volume) {
    const std::string name = OutputVolumeName(first, volume, s.nOutputType);
    if (!Exists(name)) break;  // volumes are written in order
    present.push_back(name);
  }
  return present;
}

}  // namespace tovik
