#include "cli/title_runs.h"

#include <filesystem>
#include <optional>

#include "cli/disc_fill_step.h"
#include "cli/disc_step.h"
#include "core/disc_fill.h"
#include "core/disc_image_step.h"
#include "core/disc_menu.h"
#include "core/job_building.h"
#include "core/output_files.h"
#include "core/output_types.h"
#include "core/presets.h"
#include "platform/messages/messages.h"

namespace tovik::cli {
namespace {

// What a menu page takes on the disc at most: its one picture cannot exceed
// the DVD decoder's buffer (224 KiB); its packs, overlays and the manager's
// share are the rest (measured pages: 24 to 40 KiB).
constexpr uint64_t kMenuPageBytes = 256 * 1024;

std::string FileWithSuffix(const std::string& output, const std::string& suffix) {
  std::filesystem::path name(output);
  const std::string extension = name.extension().string();
  return name.replace_extension().string() + suffix + (extension.empty() ? ".mpg" : extension);
}

// The files every run of this job writes, titles and menu pages.
std::vector<std::string> FilesOfTitles(const Options& options) {
  std::vector<std::string> files;
  for (size_t i = 0; i < options.sources.size(); ++i) files.push_back(TitleFileName(options.output, static_cast<int>(i) + 1));
  if (WantsMenu(options))
    for (int page = 1; page <= MenuPageCount(options.sources.size()); ++page)
      files.push_back(MenuFileName(options.output, page));
  return files;
}

// The running time of all sources at the output's rate, as the conversions
// will take them; negative (message shown) when a source cannot be used.
double RunningSecondsOfSources(const Options& options, int& audioKbps) {
  _VID_ENC_SETTINGS settings{};
  if (!FillPresetForType(options.outputType, &settings)) return -1;
  ApplyVideoStandard(options.standard, settings);
  if (options.frameRateIndex) settings.nFrameRateIndex = *options.frameRateIndex;
  if (options.audioBitrateIndex) settings.nAudioBitrateIndex = *options.audioBitrateIndex;
  audioKbps = AudioBitrateOfIndex(settings.nAudioBitrateIndex);
  const auto group = OpenSourceGroup(options.sources, settings);
  if (!group) return -1;
  if (options.standard == VideoStandard::None && !options.frameRateIndex) {
    ApplyStandardOfSource(*group, options.width.has_value(), settings);
    FitGroupToSettings(*group, settings);
  }
  return static_cast<double>(group->nFrameCount) / FrameRateOfIndex(settings.nFrameRateIndex);
}

// Every title's file is settled before the first conversion, not between titles.
bool ClaimTitleFiles(const Options& options) {
  for (const std::string& file : FilesOfTitles(options)) {
    _VID_ENC_SETTINGS settings{};
    if (!FillPresetForType(options.outputType, &settings)) return false;
    settings.nVolumeMode = 0;
    settings.bNoOverwritePrompt = options.answer == Answer::Yes ? 1 : 0;
    if (!SetOutputFile(settings, file)) return false;
    const OutputClaim claim = ClaimOutputFiles(settings);
    if (claim.result == ClaimResult::Declined)
      ShowError(FormatMessage("%s exists; not replaced (-y replaces it)", JoinNames(claim.existing).c_str()));
    if (claim.result != ClaimResult::Accepted) return false;
  }
  return true;
}

}  // namespace

std::string TitleFileName(const std::string& output, int title) {
  return FileWithSuffix(output, FormatMessage("_title%02d", title));
}

std::string MenuFileName(const std::string& output, int page) {
  return FileWithSuffix(output, FormatMessage("_menu%02d", page));
}

bool WantsMenu(const Options& options) { return options.menu.value_or(options.sources.size() > 1); }

int ConvertTitles(const Options& options, const Environment& environment, const ConvertOne& convert) {
  std::ostream& out = *environment.out;
  std::optional<int> fillRate;
  if (options.fillDisc) {
    int audioKbps = 0;
    const double seconds = RunningSecondsOfSources(options, audioKbps);
    if (seconds < 0) return kExitFailed;
    const uint64_t menuBytes = WantsMenu(options) ? kMenuPageBytes * MenuPageCount(options.sources.size()) : 0;
    fillRate = DiscFillRate(options, options.outputType, audioKbps, seconds, out, menuBytes);
    if (!fillRate) return kExitUsage;
  }
  if (!ClaimTitleFiles(options)) return kExitFailed;
  std::vector<TitleConversion> done(options.sources.size());
  for (size_t i = 0; i < options.sources.size(); ++i) {
    Options one = options;
    one.sources = {options.sources[i]};
    one.output = TitleFileName(options.output, static_cast<int>(i) + 1);
    one.discImage.clear();
    one.titles = false;
    one.fillDisc.reset();
    one.volumeMode = 0;  // a title is one file
    one.answer = Answer::Yes;  // its file was claimed above
    if (fillRate) one.videoBitrate = *fillRate;
    if (i > 0) {  // every title of the disc in the first one's standard and size
      const _VID_ENC_SETTINGS& first = done[0].settings;
      one.frameRateIndex = first.nFrameRateIndex;
      one.width = first.nWidth;
      one.height = first.nHeight;
      one.pulldown = first.bPulldown32 != 0;
    }
    if (!options.quiet)
      out << FormatMessage("Title %zu of %zu: %s\n", i + 1, options.sources.size(), options.sources[i].c_str())
          << std::flush;
    const int code = convert(one, done[i]);
    if (code != kExitSuccess) return code;
  }

  std::vector<DiscTitle> titles;
  for (const TitleConversion& title : done) {
    DiscTitle disc;
    for (const WrittenFile& file : title.written) disc.files.push_back(file.name);
    disc.dSeconds = title.nFramesWritten / FrameRateOfIndex(title.settings.nFrameRateIndex);
    disc.name = std::filesystem::path(options.sources[titles.size()]).stem().string();
    titles.push_back(disc);
  }
  DiscImageRequest request{options.discImage, options.chapterMinutes, options.discLabel};
  request.bMenu = WantsMenu(options);
  request.menuTitle = options.menuTitle;
  const int pages = MenuPageCount(titles.size());
  int menuExit = kExitSuccess;  // a stopped page conversion ends the run with its own code
  request.encodeMenuPage = [&](int page, const std::string& picture) -> std::string {
    if (!options.quiet) out << FormatMessage("Menu page %d of %d\n", page, pages) << std::flush;
    // The page's still in the first title's standard, size, shape and sound;
    // nothing else of the films' settings (crop, filters) applies to it.
    const _VID_ENC_SETTINGS& first = done[0].settings;
    Options one;
    one.sources = {picture};
    one.output = MenuFileName(options.output, page);
    one.outputType = options.outputType;
    one.standard = options.standard;
    one.frameRateIndex = first.nFrameRateIndex;
    one.width = first.nWidth;
    one.height = first.nHeight;
    one.aspectCode = first.nAspectCode;
    one.audioBitrateIndex = first.nAudioBitrateIndex;
    one.answer = Answer::Yes;  // claimed with the titles
    one.quiet = true;
    TitleConversion menu;
    menuExit = convert(one, menu);
    if (menuExit != kExitSuccess || menu.written.empty()) return {};
    return menu.written[0].name;
  };
  std::vector<std::string> made;
  if (!options.quiet) out << "Making the disc image...\n" << std::flush;
  if (!MakeDiscImageOfTitles(done[0].settings, titles, request, made))
    return menuExit != kExitSuccess ? menuExit : kExitFailed;
  if (options.quiet) return kExitSuccess;
  for (const std::string& file : made) out << FormatMessage("Wrote %s.\n", file.c_str());
  for (size_t i = 0; i < titles.size(); ++i)
    out << FormatMessage("Title %zu: %s, %s\n", i + 1, options.sources[i].c_str(),
                         RunningTimeText(titles[i].dSeconds).c_str());
  ReportImageOnDisc(options, options.outputType, 1, out);
  return kExitSuccess;
}

}  // namespace tovik::cli
