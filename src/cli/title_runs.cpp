#include "cli/title_runs.h"

#include <filesystem>
#include <optional>

#include "cli/disc_fill_step.h"
#include "cli/disc_step.h"
#include "core/disc_fill.h"
#include "core/disc_image_step.h"
#include "core/job_building.h"
#include "core/output_files.h"
#include "core/output_types.h"
#include "core/presets.h"
#include "platform/messages/messages.h"

namespace tovik::cli {
namespace {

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
  for (size_t i = 0; i < options.sources.size(); ++i) {
    _VID_ENC_SETTINGS settings{};
    if (!FillPresetForType(options.outputType, &settings)) return false;
    settings.nVolumeMode = 0;
    settings.bNoOverwritePrompt = options.answer == Answer::Yes ? 1 : 0;
    if (!SetOutputFile(settings, TitleFileName(options.output, static_cast<int>(i) + 1))) return false;
    const OutputClaim claim = ClaimOutputFiles(settings);
    if (claim.result == ClaimResult::Declined)
      ShowError(FormatMessage("%s exists; not replaced (-y replaces it)", JoinNames(claim.existing).c_str()));
    if (claim.result != ClaimResult::Accepted) return false;
  }
  return true;
}

}  // namespace

std::string TitleFileName(const std::string& output, int title) {
  std::filesystem::path name(output);
  const std::string extension = name.extension().string();
  return name.replace_extension().string() + FormatMessage("_title%02d", title) +
         (extension.empty() ? ".mpg" : extension);
}

int ConvertTitles(const Options& options, const Environment& environment, const ConvertOne& convert) {
  std::ostream& out = *environment.out;
  std::optional<int> fillRate;
  if (options.fillDisc) {
    int audioKbps = 0;
    const double seconds = RunningSecondsOfSources(options, audioKbps);
    if (seconds < 0) return kExitFailed;
    fillRate = DiscFillRate(options, options.outputType, audioKbps, seconds, out);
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
    titles.push_back(disc);
  }
  const DiscImageRequest request{options.discImage, options.chapterMinutes, options.discLabel};
  std::vector<std::string> made;
  if (!options.quiet) out << "Making the disc image...\n" << std::flush;
  if (!MakeDiscImageOfTitles(done[0].settings, titles, request, made)) return kExitFailed;
  if (options.quiet) return kExitSuccess;
  for (const std::string& file : made) out << FormatMessage("Wrote %s.\n", file.c_str());
  for (size_t i = 0; i < titles.size(); ++i)
    out << FormatMessage("Title %zu: %s, %s\n", i + 1, options.sources[i].c_str(),
                         RunningTimeText(titles[i].dSeconds).c_str());
  ReportImageOnDisc(options, options.outputType, 1, out);
  return kExitSuccess;
}

}  // namespace tovik::cli
