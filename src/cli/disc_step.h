#pragma once
// The step after a disc-type conversion that makes the image to burn
// (--disc-image): it finds the volumes this run wrote and hands them to the
// disc tools.
#include <cstdint>
#include <ctime>
#include <ostream>

#include "cli/options.h"
#include "core/job.h"

namespace tovik::cli {

// True when the type can have a disc image (VCD, SVCD, DVD).
bool TypeHasDiscImage(int outputType);

// Builds the image of the conversion that wrote `settings.szOutputFile` and
// its later volumes (those written since `started`) from `framesWritten`
// frames. Prints the files made to `out` unless quiet. False (message shown)
// when a tool is missing or fails; the MPEG files stay.
bool MakeDiscImage(const Options& options, const _VID_ENC_SETTINGS& settings, int32_t framesWritten,
                   std::time_t started, std::ostream& out);

}  // namespace tovik::cli
