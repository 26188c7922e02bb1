#pragma once
// Which of the output's files a conversion wrote: the files present before the
// run are noted, so that afterwards only new or changed ones are listed.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/job.h"

namespace tovik::cli {

struct WrittenFile {
  std::string name;
  uintmax_t bytes = 0;
};

class WrittenFiles {
 public:
  // Notes the output's files as they are before the run.
  explicit WrittenFiles(const _VID_ENC_SETTINGS& settings);
  // The output's files that are new or changed since, volume 1 first.
  std::vector<WrittenFile> Now() const;

 private:
  struct Stamp {
    std::filesystem::file_time_type time;
    uintmax_t bytes = 0;
  };
  static bool Read(const std::string& name, Stamp& stamp);

  const _VID_ENC_SETTINGS& settings_;
  std::map<std::string, Stamp> before_;
};

}  // namespace tovik::cli
