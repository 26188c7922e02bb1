#pragma once
// Running tovik-convert: the whole program behind main(), and the part after
// parsing that tests drive directly.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>

#include "cli/options.h"
#include "factory/factory.h"
#include "platform/messages/messages.h"

class TOrvoVidEncObject;

namespace tovik::cli {

constexpr int kExitSuccess = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSourceEnded = 3;  // finished, but the source ended before its last frame
constexpr int kExitStopped = 130;    // SIGINT; SIGTERM gives 143

struct Environment {
  std::ostream* out = &std::cout;  // listings, --info and the summary
  // The encoder factory; tests put their own encoders in.
  std::function<TOrvoVidEncObject*(int32_t type)> createEncoder = CreateEncoder;
  std::FILE* progressTerminal = nullptr;  // where the progress bar goes; null: none
  // The backend installed for the run; with a progress bar, messages reach it
  // through one that keeps them off the progress line.
  MessageBackend* messages = nullptr;
};

// Runs parsed options with messages going to whatever backend is installed.
int RunParsed(const Options& options, const Environment& environment);

// The program: parses argv, sets up the terminal messages and runs.
int Main(int argc, const char* const* argv);

}  // namespace tovik::cli
