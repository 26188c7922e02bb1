#include "cli/info.h"

#include <cmath>

#include "core/job_building.h"
#include "media/video_object.h"
#include "platform/messages/messages.h"

namespace tovik::cli {

std::string FormatTotalTime(int64_t frames, double rate) {
  // Counted in hundredths directly, so that 3600.04 s does not come out as 3600.03.
  const auto hundredths =
      rate > 0.0 ? static_cast<int64_t>(std::floor(static_cast<double>(frames) * 100.0 / rate + 1e-6)) : 0;
  const int64_t s = hundredths / 100;
  return FormatMessage("%02d:%02d:%02d.%02d", static_cast<int>(s / 3600), static_cast<int>(s % 3600 / 60),
                       static_cast<int>(s % 60), static_cast<int>(hundredths % 100));
}

namespace {

// The wizard's four lines, then "Audio:" and "Reader:" lines.
std::string DescribeSource(const TOrvoVideoObject& source) {
  std::string text;
  text += FormatMessage("Resoluation: %d x %d\n", source.nWidth, source.nHeight);
  text += FormatMessage("Frame Rate:  %.2f\n", source.dFrameRate);
  text += FormatMessage("Total Frame: %d\n", static_cast<int>(source.nFrameCount));
  text += "Total Time:  " + FormatTotalTime(source.nFrameCount, source.dFrameRate) + "\n";
  if (source.nChannels > 0 && source.nSampleRate > 0)
    text += FormatMessage("Audio:       %d Hz, %d channel%s, %d-bit\n", source.nSampleRate, source.nChannels,
                          source.nChannels == 1 ? "" : "s", source.nBytesPerSample * 8);
  else
    text += "Audio:       none\n";
  text += FormatMessage("Reader:      %s\n", source.ReaderName());
  return text;
}

}  // namespace

int RunInfo(const std::vector<std::string>& sources, std::ostream& out) {
  int exitCode = 0;
  bool first = true;
  for (const std::string& path : sources) {
    const auto source = OpenPreparedSource(path);
    if (!source) {
      exitCode = 1;
      continue;
    }
    if (!first) out << "\n";  // a blank line between sources
    first = false;
    out << "Source:      " << path << "\n" << DescribeSource(*source);
  }
  return exitCode;
}

}  // namespace tovik::cli
