#pragma once
// Turning checked command-line options into a job's settings: the type's
// preset with the options applied over it. Sources and clips are built by the
// job building every front end shares.
#include "cli/options.h"
#include "core/job.h"

namespace tovik::cli {

// Fills settings from the type's preset and the options, and checks them for
// the type: warnings are shown; false (message shown) when a value cannot be
// carried by the type or the output name does not fit.
bool BuildSettings(const Options& options, _VID_ENC_SETTINGS& settings);

}  // namespace tovik::cli
