#pragma once
// No output type silently replaces a user's file: before a conversion whose
// engine does not ask itself, the command line asks the question the MPEG
// engine asks (--yes and --no answer it).
#include "core/job.h"

namespace tovik::cli {

// False when the output exists and the user does not want it replaced.
bool MayReplaceOutput(const _VID_ENC_SETTINGS& settings);

}  // namespace tovik::cli
