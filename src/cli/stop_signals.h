#pragma once
// Ctrl-C or SIGTERM during a conversion: the first asks the conversion to stop
// (the output is finished and playable); a second ends the process at once.
// Either way the exit code is 128 + the first signal's number (130 for
// SIGINT, 143 for SIGTERM).
#include <csignal>

namespace tovik::cli {

class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Signals received since installation.
  static int Count();
  // The exit code for the first signal received; 0 before any.
  static int ExitCode();

 private:
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
};

}  // namespace tovik::cli
