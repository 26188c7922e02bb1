#pragma once
// The Windows Media profile on the command line: --profile N|NAME picks one,
// --list-profiles shows them all, and without --profile a profile for general
// use is taken and named.
#include <ostream>

#include "cli/options.h"
#include "core/job.h"

namespace tovik::cli {

// WMV and ASF: stores the profile in settings and, without --size, takes its
// frame size as the job's. False (message shown, with the valid profiles) for
// a profile that does not exist or --profile with another type.
bool ApplyWmvProfile(const Options& options, _VID_ENC_SETTINGS& settings);

// Names the profile that was taken for the user; nothing when they chose one.
void ReportChosenWmvProfile(const Options& options, const _VID_ENC_SETTINGS& settings, std::ostream& out);

// --list-profiles: index, name, video rate, frame size and sound of each profile.
int ListWmvProfiles(std::ostream& out);

}  // namespace tovik::cli
