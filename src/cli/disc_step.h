#pragma once
// The command line's --disc-image step after a disc-type conversion: the
// shared image step over the volumes this run wrote, with what it does printed.
#include <cstdint>
#include <ostream>
#include <vector>

#include "cli/options.h"
#include "cli/written_files.h"
#include "core/job.h"

namespace tovik::cli {

// Builds the image of the volumes the conversion wrote (`written`, volume 1
// first) from `framesWritten` frames. Prints the files made to `out` unless
// quiet. False (message shown) when a tool is missing or fails; the MPEG
// files stay.
bool MakeDiscImage(const Options& options, const _VID_ENC_SETTINGS& settings,
                   const std::vector<WrittenFile>& written, int32_t framesWritten, std::ostream& out);

// "The image takes ..." for the image just made, against the --fill disc when
// there is one; a warning when it is larger than that disc.
void ReportImageOnDisc(const Options& options, int outputType, size_t volumes, std::ostream& out);

}  // namespace tovik::cli
