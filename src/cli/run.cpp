#include "cli/run.h"

#include <unistd.h>

#include <csignal>

#include <iostream>
#include <memory>
#include <optional>

#include "base/heap_reuse.h"
#include "cli/disc_fill_step.h"
#include "cli/disc_step.h"
#include "cli/info.h"
#include "cli/job_setup.h"
#include "cli/progress_bar.h"
#include "cli/version_text.h"
#include "cli/stop_signals.h"
#include "cli/title_runs.h"
#include "cli/written_files.h"
#include "cli/wmv_profile_option.h"
#include "core/convert_thread.h"
#include "core/encoder.h"
#include "core/job_building.h"
#include "core/output_files.h"
#include "core/output_types.h"
#include "core/synchronizer.h"
#include "factory/factory.h"
#include "platform/messages/messages.h"
#include "platform/messages/terminal_backend.h"

namespace tovik::cli {
namespace {

bool EncoderAvailable(const Environment& environment, int type) {
  std::unique_ptr<TOrvoVidEncObject> encoder(environment.createEncoder(type));
  return encoder != nullptr;
}

int ListTypes(const Environment& environment) {
  std::ostream& out = *environment.out;
  for (int type = 0; type < kOutputTypeCount; ++type) {
    const TOutputTypeInfo* info = FindOutputType(type);
    out << FormatMessage("%-6s %-6s %s%s\n", OutputTypeOptionName(type), info->szListText, info->szExtension,
                         EncoderAvailable(environment, type) ? "" : "  (not available in this build yet)");
  }
  return kExitSuccess;
}

void ForwardProgress(void* bar, _VID_CONTROL_BLOCK*, int32_t current, int32_t total) {
  static_cast<ProgressBar*>(bar)->Update(current + 1, total);
}

// "Conversion stopped ..." with what became of the file.
void ReportStop(std::ostream& out, int32_t framesWritten, const std::vector<WrittenFile>& written) {
  if (framesWritten == 0) {
    out << "Conversion stopped before the first frame; no file was written.\n";
    return;
  }
  out << FormatMessage("Conversion stopped after %d frames; the file written so far was kept and is playable.\n",
                       framesWritten);
  for (const WrittenFile& file : written) out << FormatMessage("  %s  %ju bytes\n", file.name.c_str(), file.bytes);
}

void ReportWritten(std::ostream& out, int32_t framesWritten, const std::vector<WrittenFile>& written) {
  if (written.empty()) {
    out << FormatMessage("Wrote %d frames.\n", framesWritten);
    return;
  }
  out << FormatMessage("Wrote %d frames to %zu file%s:\n", framesWritten, written.size(),
                       written.size() == 1 ? "" : "s");
  for (const WrittenFile& file : written) out << FormatMessage("  %s  %ju bytes\n", file.name.c_str(), file.bytes);
}

// With `titles`, the image is left to the caller, which gets what was written.
int Convert(const Options& options, const Environment& environment, TitleConversion* title = nullptr) {
  _VID_CONTROL_BLOCK block = EmptyControlBlock();
  if (!BuildSettings(options, block.settings) || !OutputIsNotASource(options.sources, options.output))
    return kExitUsage;
  if (!options.quiet) ReportChosenWmvProfile(options, block.settings, *environment.out);

  std::unique_ptr<TOrvoVidEncObject> encoder(environment.createEncoder(block.settings.nOutputType));
  if (!encoder) {
    ShowError(FormatMessage("The %s output type is not available in this build yet.",
                            FindOutputType(block.settings.nOutputType)->szListText));
    return kExitFailed;
  }
  const std::unique_ptr<TOrvoVideoGroupObject> group = OpenSourceGroup(options.sources, block.settings);
  if (!group) return kExitFailed;
  if (options.standard == VideoStandard::None && !options.frameRateIndex) {
    const VideoStandard picked = ApplyStandardOfSource(*group, options.width.has_value(), block.settings);
    const int keptRate = ApplyRateOfSource(*group, block.settings);
    FitGroupToSettings(*group, block.settings);
    if (keptRate && !options.quiet)
      *environment.out << FormatMessage("Frame rate: %s frames/s, from the source's %.3f frames/s.\n",
                                        FrameRateText(keptRate).c_str(), group->Members[0]->dFrameRate);
    if (picked != VideoStandard::None && !options.quiet)
      *environment.out << FormatMessage("Standard: %s at %s frames/s%s, chosen from the source's %.3f frames/s.\n",
                                        picked == VideoStandard::PAL ? "PAL" : "NTSC",
                                        FrameRateText(block.settings.nFrameRateIndex).c_str(),
                                        block.settings.bPulldown32 ? " with 3:2 pulldown" : "",
                                        group->Members[0]->dFrameRate);
  }
  if (!options.aspectCode && ApplyShapeOfSource(*group, block.settings)) {
    FitGroupToSettings(*group, block.settings);
    if (!options.quiet)
      *environment.out << FormatMessage("Display: 16:9, chosen from the source's %.2f:1 picture (--aspect 4:3 "
                                        "puts it between bars in 4:3).\n",
                                        DisplayShapeOfSource(*group));
  }
  if (const std::string problem = DeinterlacerProblem(*group); !problem.empty()) {
    ShowError(problem + " (--deinterlace off converts it as it is).");
    return kExitUsage;
  }
  if (!options.clips.empty() &&
      !BuildClipList(options.clips, block.settings.nFrameRateIndex, group->nFrameCount, encoder->clips))
    return kExitUsage;
  if (!ApplyDiscFill(options, *group, encoder->clips, block.settings, *environment.out)) return kExitUsage;

  // Every name the run may write is settled now, not halfway through.
  const OutputClaim claim = ClaimOutputFiles(block.settings);
  if (claim.result == ClaimResult::Declined) {
    ShowError(FormatMessage(claim.existing.size() == 1 ? "%s exists; not replaced (-y replaces it)"
                                                       : "%s exist; not replaced (-y replaces them)",
                            JoinNames(claim.existing).c_str()));
    return kExitFailed;
  }
  if (claim.result == ClaimResult::Failed) return kExitFailed;
  const WrittenFiles files(block.settings);

  ProgressBar bar(environment.progressTerminal);
  block.pSourceGroup = group.get();
  block.pEncoder = encoder.get();
  block.nProgressMask = 7;
  if (environment.progressTerminal) block.OnProgress = {&ForwardProgress, &bar};

  std::optional<ProgressAwareBackend> messagesBesideBar;
  if (environment.progressTerminal && environment.messages) {
    messagesBesideBar.emplace(*environment.messages, bar);
    SetMessageBackend(&*messagesBesideBar);
  }
  StopSignals signals;
  TMainLoopSynchronizer synchronizer;
  bool finished = false;
  bool result = false;
  bool stopRequested = false;
  int32_t framesWritten = 0;
  int32_t sourceEndedAt = -1;
  int32_t framesToConvert = 0;
  block.pThread = new TOrvoConvertThread(&block, synchronizer, [&](TOrvoConvertThread& thread) {
    result = thread.bResult;
    framesWritten = thread.nFramesWritten;
    sourceEndedAt = thread.nSourceEndedAt;
    framesToConvert = thread.nFramesToConvert;
    block.pThread = nullptr;
    finished = true;
  });
  synchronizer.RunUntil([&] { return finished; },
                        [&] {
                          if (!stopRequested && StopSignals::Count() > 0 && block.pThread) {
                            block.pThread->RequestStop();
                            stopRequested = true;
                          }
                        });
  bar.Finish(framesWritten);
  if (messagesBesideBar) SetMessageBackend(environment.messages);

  std::ostream& out = *environment.out;
  const std::vector<WrittenFile> written = files.Now();
  if (stopRequested && (result || framesWritten == 0)) {
    ReportStop(out, framesWritten, written);
    return StopSignals::ExitCode();
  }
  if (!result) {
    ShowError("Video converting failed.");
    for (const WrittenFile& file : written)
      if (file.bytes > 0)
        ShowWarning(FormatMessage("%s is partial (%ju bytes): it was closed after the failure and holds what was "
                                  "converted before it.",
                                  file.name.c_str(), file.bytes));
    return kExitFailed;
  }
  if (sourceEndedAt >= 0) {
    ShowWarning(FormatMessage("The source ended at frame %d of %d.", sourceEndedAt, framesToConvert));
    if (!options.quiet) ReportWritten(out, framesWritten, written);
    return kExitSourceEnded;
  }
  if (!options.quiet) {
    out << "Video Converting has successfully completed.\n";
    ReportWritten(out, framesWritten, written);
  }
  if (title) *title = {written, framesWritten, block.settings};
  if (!options.discImage.empty() && !MakeDiscImage(options, block.settings, written, framesWritten, out))
    return kExitFailed;
  return kExitSuccess;
}

}  // namespace

int RunParsed(const Options& options, const Environment& environment) {
  switch (options.mode) {
    case Mode::Help:
      *environment.out << UsageText();
      return kExitSuccess;
    case Mode::ListTypes:
      return ListTypes(environment);
    case Mode::ListProfiles:
      return ListWmvProfiles(*environment.out);
    case Mode::Info:
      return RunInfo(options.sources, *environment.out);
    case Mode::Version:
      *environment.out << VersionText();
      return kExitSuccess;
    case Mode::ListAviCodecs:
      ListAviCodecs(*environment.out);
      return kExitSuccess;
    case Mode::ListAviAudioFormats:
      ListAviAudioFormats(*environment.out);
      return kExitSuccess;
    case Mode::Convert:
      break;
  }
  if (options.titles)
    return ConvertTitles(options, environment, [&](const Options& one, TitleConversion& done) {
      return Convert(one, environment, &done);
    });
  return Convert(options, environment);
}

int Main(int argc, const char* const* argv) {
  KeepLargeBlocksForReuse();
  // Past a file size limit a write fails and is reported, rather than the
  // signal killing the process with a cut file.
  std::signal(SIGXFSZ, SIG_IGN);
  const ParseResult parsed = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  TerminalMessageBackend terminal;
  if (parsed.ok) {
    terminal.SetVerbose(parsed.options.verbose);
    terminal.SetPresetAnswer(parsed.options.answer == Answer::Yes  ? TerminalMessageBackend::Preset::Yes
                             : parsed.options.answer == Answer::No ? TerminalMessageBackend::Preset::No
                                                                   : TerminalMessageBackend::Preset::None);
  }
  SetMessageBackend(&terminal);
  int exitCode = kExitUsage;
  if (!parsed.ok) {
    ShowError(parsed.error + " Try 'tovik-convert --help'.");
  } else {
    Environment environment;
    environment.messages = &terminal;
    const bool terminalOutput = isatty(STDERR_FILENO) != 0;
    environment.progressTerminal = !parsed.options.quiet && terminalOutput ? stderr : nullptr;
    exitCode = RunParsed(parsed.options, environment);
  }
  std::cout.flush();
  SetMessageBackend(nullptr);
  return exitCode;
}

}  // namespace tovik::cli
