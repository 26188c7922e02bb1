#include "cli/disc_step.h"

#include <string>
#include <vector>

#include "core/output_types.h"
#include "platform/disctools/disc_image.h"
#include "platform/messages/messages.h"

namespace tovik::cli {

bool TypeHasDiscImage(int outputType) {
  return outputType == kOutputTypeVCD || outputType == kOutputTypeSVCD || outputType == kOutputTypeDVD;
}

bool MakeDiscImage(const Options& options, const _VID_ENC_SETTINGS& settings,
                   const std::vector<WrittenFile>& written, int32_t framesWritten, std::ostream& out) {
  DiscImageJob job;
  job.kind = settings.nOutputType == kOutputTypeDVD    ? DiscKind::DVD
             : settings.nOutputType == kOutputTypeSVCD ? DiscKind::SVCD
                                                       : DiscKind::VCD;
  for (const WrittenFile& file : written) job.volumes.push_back(file.name);
  job.name = options.discImage;
  job.bNtsc = settings.nFrameRateIndex != 3;  // DVD carries 25 frames/s (PAL) or the NTSC rates
  job.dDurationSeconds = framesWritten / FrameRateOfIndex(settings.nFrameRateIndex);
  job.nChapterMinutes = options.chapterMinutes;
  job.label = options.discLabel;
  std::vector<std::string> made;
  if (!options.quiet) out << "Making the disc image...\n" << std::flush;
  if (!BuildDiscImage(job, made)) {
    ShowError(FormatMessage("The MPEG file %s is kept.", settings.szOutputFile));
    return false;
  }
  if (!options.quiet)
    for (const std::string& file : made) out << FormatMessage("Wrote %s.\n", file.c_str());
  return true;
}

}  // namespace tovik::cli
