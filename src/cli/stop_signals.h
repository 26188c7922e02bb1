#pragma once
// Ctrl-C during a conversion: the first SIGINT or SIGTERM asks the conversion
// to stop (the output is finished and playable); the second ends the process
// at once with exit code 130.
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

 private:
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
};

}  // namespace tovik::cli
