#include "cli/disc_step.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/output_files.h"
#include "core/output_types.h"
#include "platform/disctools/disc_image.h"
#include "platform/messages/messages.h"

namespace tovik::cli {
namespace {

// The output and the volumes after it that this run wrote; an older file of
// a volume's name is left from an earlier, longer run.
std::vector<std::string> WrittenVolumes(const std::string& output, std::time_t started) {
  std::vector<std::string> volumes{output};
  for (int volume = 2;; ++volume) {
    const std::string name = OutputVolumeName(output, volume, kOutputTypeMPEG1);  // disc types: .mpg
    struct stat info {};
    if (stat(name.c_str(), &info) != 0 || info.st_mtime < started) break;
    volumes.push_back(name);
  }
  return volumes;
}

}  // namespace

bool TypeHasDiscImage(int outputType) {
  return outputType == kOutputTypeVCD || outputType == kOutputTypeSVCD || outputType == kOutputTypeDVD;
}

bool MakeDiscImage(const Options& options, const _VID_ENC_SETTINGS& settings, int32_t framesWritten,
                   std::time_t started, std::ostream& out) {
  DiscImageJob job;
  job.kind = settings.nOutputType == kOutputTypeDVD    ? DiscKind::DVD
             : settings.nOutputType == kOutputTypeSVCD ? DiscKind::SVCD
                                                       : DiscKind::VCD;
  job.volumes = WrittenVolumes(settings.szOutputFile, started);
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
