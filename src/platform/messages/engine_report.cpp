#include "platform/messages/engine_report.h"

#include <mutex>

#include "platform/messages/messages.h"

namespace {

struct EngineReport {
  std::mutex mutex;
  std::string lastError;
  std::vector<std::string> warnings;
};

EngineReport& Report() {
  static EngineReport report;
  return report;
}

}  // namespace

void MPEGEncReportError(std::string_view text) {
  {
    std::lock_guard lock(Report().mutex);
    Report().lastError = text;
  }
  ShowError(text);
}

void MPEGEncReportWarning(std::string_view text) {
  {
    std::lock_guard lock(Report().mutex);
    if (Report().warnings.size() < kMaxEngineWarnings) Report().warnings.emplace_back(text);
  }
  ShowWarning(text);
}

void MPEGEncReportInfo(std::string_view text) { ShowInformation(text); }

std::string MPEGEncLastError() {
  std::lock_guard lock(Report().mutex);
  return Report().lastError;
}

std::vector<std::string> MPEGEncWarnings() {
  std::lock_guard lock(Report().mutex);
  return Report().warnings;
}

void MPEGEncClearReport() {
  std::lock_guard lock(Report().mutex);
  Report().lastError.clear();
  Report().warnings.clear();
}
