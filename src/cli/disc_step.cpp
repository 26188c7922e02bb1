/*
 * Runs the disc-image step after a conversion and reports the image's size. MakeDiscImage passes
 * the written files' names, in the order given, to MakeDiscImageOfConversion along with the image,
 * chapter and label options, then prints the files it made. ReportImageOnDisc compares the image's
 * bytes with the --fill disc when there is one.
 */
#include "cli/disc_step.h"

#include <string>
#include <vector>

#include "core/disc_fill.h"
#include "core/disc_image_step.h"
#include "platform/messages/messages.h"

namespace tovik::cli {
void ReportImageOnDisc(const Options& options, int outputType, size_t volumes, std::ostream& out) {
  // The size comes from the type, the image option and the volume count, not from the files on
  // disk.
  const uint64_t bytes = DiscBytesOfImage(outputType, options.discImage, static_cast<int>(volumes));
  const double megabytes = bytes / (1024.0 * 1024.0);
  if (!options.fillDisc) {
    if (!options.quiet) out << FormatMessage("The image takes %.1f MB.\n", megabytes);
    return;
  }
  // The planned rate aims below the disc's size: an image beyond it is said plainly.
  const _DISC_SIZE& disc = *options.fillDisc;
  const double discMegabytes = disc.nBytes / (1024.0 * 1024.0);
  // For example, 4.2e9 bytes on a 4.7e9-byte disc gives 89.4 %.
  const double share = 100.0 * static_cast<double>(bytes) / static_cast<double>(disc.nBytes);
  // Too large is shown as a warning even when quiet; otherwise the line is printed only when not
  // quiet.
  if (bytes > disc.nBytes)
    ShowWarning(FormatMessage("The image takes %.1f MB, more than %s holds (%.1f MB).", megabytes, disc.name.c_str(),
                              discMegabytes));
  else if (!options.quiet)
    out << FormatMessage("The image takes %.1f MB of the disc's %.1f MB (%.1f %%).\n", megabytes, discMegabytes,
                         share);
}

bool MakeDiscImage(const Options& options, const _VID_ENC_SETTINGS& settings,
                   const std::vector<WrittenFile>& written, int32_t framesWritten, std::ostream& out) {
  std::vector<std::string> volumes;
  for (const WrittenFile& file : written) volumes.push_back(file.name);
  const DiscImageRequest request{options.discImage, options.chapterMinutes, options.discLabel};
  std::vector<std::string> made;
  if (!options.quiet) out << "Making the disc image...\n" << std::flush;
  if (!MakeDiscImageOfConversion(settings, volumes, framesWritten, request, made)) return false;
  if (!options.quiet)
    for (const std::string& file : made) out << FormatMessage("Wrote %s.\n", file.c_str());
  // Called only with --fill, so from here the report always measures against the disc.
  if (options.fillDisc) ReportImageOnDisc(options, settings.nOutputType, volumes.size(), out);
  return true;
}

}  // namespace tovik::cli
