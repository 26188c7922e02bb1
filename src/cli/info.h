#pragma once
// --info: what the wizard shows for a selected source, plus the standard it
// gives discs, its display aspect, its codecs, its sound as stored and the
// reader that opened it.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

class TOrvoVideoObject;

namespace tovik::cli {

// "HH:MM:SS.FF": the whole seconds of frames / rate and the hundredths,
// always two digits.
std::string FormatTotalTime(int64_t frames, double rate);

// The picture's proportions on a display, from its size and pixel shape
// ("4:3 (1.33:1)", "1.85:1"); a sample aspect of 0 is a picture drawn for
// whatever frame shows it.
std::string DisplayAspectText(int32_t width, int32_t height, double sampleAspect);

// "Scan:" line: "progressive", "interlaced, top field first", ...
std::string ScanText(int32_t fieldOrder);
// "Pixel shape:" line: "square", "16:15 (1.067)", ...
std::string PixelShapeText(double sampleAspect);

// Describes every source; 1 when one of them cannot be opened, else 0.
int RunInfo(const std::vector<std::string>& sources, std::ostream& out);

}  // namespace tovik::cli
