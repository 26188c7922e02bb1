/*
 * Records the write time and size of each output file present at construction; Now reads them
 * again and lists the files that are new or whose time or size changed.
 */
#include "cli/written_files.h"

#include <system_error>

#include "core/output_files.h"

namespace tovik::cli {

WrittenFiles::WrittenFiles(const _VID_ENC_SETTINGS& settings) : settings_(settings) {
  for (const std::string& name : PresentOutputFiles(settings_)) {
    Stamp stamp;
    if (Read(name, stamp)) before_[name] = stamp;
  }
}

// Fails if either query fails, so an unreadable file is left out of both the baseline and the
// result.
bool WrittenFiles::Read(const std::string& name, Stamp& stamp) {
  std::error_code error;
  stamp.time = std::filesystem::last_write_time(name, error);
  if (error) return false;
  stamp.bytes = std::filesystem::file_size(name, error);
  return !error;
}

std::vector<WrittenFile> WrittenFiles::Now() const {
  std::vector<WrittenFile> written;
  for (const std::string& name : PresentOutputFiles(settings_)) {
    Stamp stamp;
    if (!Read(name, stamp)) continue;
    const auto old = before_.find(name);
    if (old != before_.end() && old->second.time == stamp.time && old->second.bytes == stamp.bytes) continue;
    written.push_back({name, stamp.bytes});
  }
  return written;
}

}  // namespace tovik::cli
