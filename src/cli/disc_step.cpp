#include "cli/disc_step.h"

#include <string>
#include <vector>

#include "core/disc_image_step.h"
#include "platform/messages/messages.h"

namespace tovik::cli {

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
  return true;
}

}  // namespace tovik::cli
