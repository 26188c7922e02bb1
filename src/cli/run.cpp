#include "cli/run.h"

#include <unistd.h>

#include <iostream>
#include <memory>
#include <ctime>
#include <optional>

#include "cli/disc_step.h"
#include "cli/info.h"
#include "cli/job_setup.h"
#include "cli/progress_bar.h"
#include "cli/stop_signals.h"
#include "core/convert_thread.h"
#include "core/encoder.h"
#include "core/job_building.h"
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

int Convert(const Options& options, const Environment& environment) {
  _VID_CONTROL_BLOCK block = EmptyControlBlock();
  if (!BuildSettings(options, block.settings) || !OutputIsNotASource(options.sources, options.output))
    return kExitUsage;

  std::unique_ptr<TOrvoVidEncObject> encoder(environment.createEncoder(block.settings.nOutputType));
  if (!encoder) {
    ShowError(FormatMessage("The %s output type is not available in this build yet.",
                            FindOutputType(block.settings.nOutputType)->szListText));
    return kExitFailed;
  }
  const std::unique_ptr<TOrvoVideoGroupObject> group = OpenSourceGroup(options.sources, block.settings);
  if (!group) return kExitFailed;
  if (!options.clips.empty() &&
      !BuildClipList(options.clips, block.settings.nFrameRateIndex, group->nFrameCount, encoder->clips))
    return kExitUsage;

  const std::time_t started = std::time(nullptr);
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
  block.pThread = new TOrvoConvertThread(&block, synchronizer, [&](TOrvoConvertThread& thread) {
    result = thread.bResult;
    framesWritten = thread.nFramesWritten;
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
  if (stopRequested) {
    out << FormatMessage("Conversion stopped after %d frames.\n", framesWritten);
    return kExitStopped;
  }
  if (!result) {
    ShowError("Video converting failed.");
    return kExitFailed;
  }
  if (!options.quiet) {
    out << "Video Converting has successfully completed.\n";
    out << FormatMessage("Wrote %s (%d frames).\n", block.settings.szOutputFile, framesWritten);
  }
  if (!options.discImage.empty() && !MakeDiscImage(options, block.settings, framesWritten, started, out))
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
    case Mode::Info:
      return RunInfo(options.sources, *environment.out);
    case Mode::Convert:
      break;
  }
  return Convert(options, environment);
}

int Main(int argc, const char* const* argv) {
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
