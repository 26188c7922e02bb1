#include "cli/info.h"

#include <cmath>

#include "cli/job_setup.h"
#include "media/video_object.h"
#include "platform/messages/messages.h"

namespace tovik::cli {

std::string FormatTotalTime(int64_t frames, double rate) {
  const double seconds = rate > 0.0 ? static_cast<double>(frames) / rate : 0.0;
  const double whole = std::floor(seconds);
  const auto s = static_cast<int64_t>(whole);
  const int hundredths = static_cast<int>((seconds - whole) * 100.0);
  return FormatMessage("%02d:%02d:%02d.%d", static_cast<int>(s / 3600), static_cast<int>(s % 3600 / 60),
                       static_cast<int>(s % 60), hundredths);
}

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

int RunInfo(const std::vector<std::string>& sources, std::ostream& out) {
  int exitCode = 0;
  for (const std::string& path : sources) {
    const auto source = OpenPreparedSource(path);
    if (!source) {
      exitCode = 1;
      continue;
    }
    out << "Source:      " << path << "\n" << DescribeSource(*source);
    if (sources.size() > 1) out << "\n";
  }
  return exitCode;
}

}  // namespace tovik::cli
