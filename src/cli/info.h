#pragma once
// --info: what the wizard shows for a selected source, plus its sound format
// and the reader that opened it.
#include <ostream>
#include <string>
#include <vector>

class TOrvoVideoObject;

namespace tovik::cli {

// "HH:MM:SS.FF": the whole seconds of frames / rate and the hundredths,
// always two digits.
std::string FormatTotalTime(int64_t frames, double rate);

// Describes every source; 1 when one of them cannot be opened, else 0.
int RunInfo(const std::vector<std::string>& sources, std::ostream& out);

}  // namespace tovik::cli
