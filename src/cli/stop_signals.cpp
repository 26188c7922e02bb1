#include "cli/stop_signals.h"

#include <unistd.h>

namespace tovik::cli {
namespace {

volatile std::sig_atomic_t signalCount = 0;
volatile std::sig_atomic_t firstSignal = 0;

void OnStopSignal(int signal) {
  if (signalCount == 0) firstSignal = signal;
  signalCount = signalCount + 1;
  if (signalCount >= 2) {
    static const char kAborted[] = "\nAborted.\n";
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, kAborted, sizeof kAborted - 1);
    _exit(128 + firstSignal);
  }
}

}  // namespace

StopSignals::StopSignals() {
  signalCount = 0;
  firstSignal = 0;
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

int StopSignals::ExitCode() { return firstSignal ? 128 + firstSignal : 0; }

}  // namespace tovik::cli
