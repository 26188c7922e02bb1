#include "core/disc_image_step.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "base/output_type_codes.h"
#include "core/output_files.h"
#include "core/output_types.h"
#include "platform/disctools/disc_image.h"
#include "platform/messages/messages.h"

namespace tovik {

std::vector<std::string> VolumesWrittenSince(const std::string& output, std::time_t started) {
  std::vector<std::string> volumes{output};
  for (int volume = 2;; ++volume) {
    const std::string name = OutputVolumeName(output, volume, kOutputTypeMPEG1);  // disc types: .mpg
    struct stat info {};
    if (stat(name.c_str(), &info) != 0 || info.st_mtime < started) break;
    volumes.push_back(name);
  }
  return volumes;
}

bool TypeHasDiscImage(int outputType) {
  return outputType == kOutputTypeVCD || outputType == kOutputTypeSVCD || outputType == kOutputTypeDVD;
}

std::string DiscImageNameOf(const std::string& outputFile) {
  std::filesystem::path name(outputFile);
  return name.replace_extension().string();
}

namespace {

bool BuildImage(const _VID_ENC_SETTINGS& settings, DiscImageJob& job, const DiscImageRequest& request,
                std::vector<std::string>& made) {
  job.name = request.name;
  job.bNtsc = settings.nFrameRateIndex != 3;  // DVD carries 25 frames/s (PAL) or the NTSC rates
  job.nChapterMinutes = request.nChapterMinutes;
  job.label = request.label;
  job.pCancel = request.pCancel;
  if (BuildDiscImage(job, made)) return true;
  if (request.pCancel && request.pCancel->load()) return false;
  if (job.titles.size() > 1)
    ShowError("The MPEG files of the titles are kept.");
  else
    ShowError(FormatMessage("The MPEG file %s is kept.", settings.szOutputFile));
  return false;
}

}  // namespace

bool MakeDiscImageOfTitles(const _VID_ENC_SETTINGS& settings, const std::vector<DiscTitle>& titles,
                           const DiscImageRequest& request, std::vector<std::string>& made) {
  DiscImageJob job;
  job.kind = DiscKind::DVD;
  job.titles = titles;
  job.bWide = settings.nAspectCode == 3;
  for (const DiscTitle& title : titles) job.volumes.insert(job.volumes.end(), title.files.begin(), title.files.end());
  if (!request.bMenu || !request.encodeMenuPage) return BuildImage(settings, job, request, made);
  // The pictures and overlays are needed until spumux has read them.
  std::string folder = (std::filesystem::temp_directory_path() / "tovik-menu-XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    ShowError("Cannot draw the menu: no folder for its pictures could be made.");
    return false;
  }
  const bool built = MakeDiscMenu(settings, titles, request.menuTitle, folder, request.encodeMenuPage, job.menuPages) &&
                     BuildImage(settings, job, request, made);
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  if (built) {
    for (const DiscMenuPage& page : job.menuPages) made.insert(made.end() - 1, page.mpegFile);
  } else if (job.menuPages.size() < static_cast<size_t>(MenuPageCount(titles.size())) &&
             !(request.pCancel && request.pCancel->load())) {
    ShowError("The MPEG files of the titles are kept.");
  }
  return built;
}

bool MakeDiscImageOfConversion(const _VID_ENC_SETTINGS& settings, const std::vector<std::string>& volumes,
                               int32_t framesWritten, const DiscImageRequest& request,
                               std::vector<std::string>& made) {
  DiscImageJob job;
  job.kind = settings.nOutputType == kOutputTypeDVD    ? DiscKind::DVD
             : settings.nOutputType == kOutputTypeSVCD ? DiscKind::SVCD
                                                       : DiscKind::VCD;
  job.volumes = volumes;
  job.dDurationSeconds = framesWritten / FrameRateOfIndex(settings.nFrameRateIndex);
  return BuildImage(settings, job, request, made);
}

}  // namespace tovik
