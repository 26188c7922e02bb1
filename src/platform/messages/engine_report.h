#pragma once
// The MPEG engine's error report: errors go to the user in an "ERROR" box and
// are kept as the last error; warnings are shown and kept (at most 400);
// information lines are passed on as such.
#include <string>
#include <string_view>
#include <vector>

void MPEGEncReportError(std::string_view text);
void MPEGEncReportWarning(std::string_view text);
void MPEGEncReportInfo(std::string_view text);

std::string MPEGEncLastError();
std::vector<std::string> MPEGEncWarnings();
void MPEGEncClearReport();

constexpr size_t kMaxEngineWarnings = 400;
