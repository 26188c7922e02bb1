#include "cli/stop_signals.h"

#include <unistd.h>

namespace tovik::cli {
namespace {

volatile std::sig_atomic_t signalCount = 0;

void OnStopSignal(int) {
  signalCount = signalCount + 1;
  if (signalCount >= 2) {
    static const char kAborted[] = "\nAborted.\n";
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, kAborted, sizeof kAborted - 1);
    _exit(130);
  }
}

}  // namespace

StopSignals::StopSignals() {
  signalCount = 0;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previousInt_);
  sigaction(SIGTERM, &action, &previousTerm_);
}

StopSignals::~StopSignals() {
  sigaction(SIGINT, &previousInt_, nullptr);
  sigaction(SIGTERM, &previousTerm_, nullptr);
}

int StopSignals::Count() { return signalCount; }

}  // namespace tovik::cli
