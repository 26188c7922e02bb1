/*
 * Describes each source for the command line. RunInfo opens every path with OpenPreparedSource and
 * prints DescribeSource's lines for it. Those lines use the text helpers here for running time,
 * display shape, scan and pixel shape. A source that cannot be opened is skipped and makes the
 * exit code 1, and the rest are still described.
 */
#include "cli/info.h"

#include <cmath>

#include "base/field_order.h"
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

std::string DisplayAspectText(int32_t width, int32_t height, double sampleAspect) {
  // A sample aspect of zero or below means the pixel shape is not stated.
  if (sampleAspect <= 0.0) return "that of the output (drawn for any frame)";
  if (width <= 0 || height <= 0) return "unknown";
  // For example, 720 x 576 with 16/15 pixels gives 768 / 576 = 1.333, named "4:3 (1.33:1)".
  const double aspect = width * sampleAspect / height;
  // Within 1 % of a television's proportions it is named as such.
  const struct {
    const char* name;
    double value;
  } named[] = {{"4:3", 4.0 / 3.0}, {"16:9", 16.0 / 9.0}};
  for (const auto& n : named)
    if (std::abs(aspect / n.value - 1.0) < 0.01) return FormatMessage("%s (%.2f:1)", n.name, aspect);
  return FormatMessage("%.2f:1", aspect);
}

std::string ScanText(int32_t fieldOrder) {
  switch (fieldOrder) {
    case kFieldOrderTopFirst:
      return "interlaced, top field first";
    case kFieldOrderBottomFirst:
      return "interlaced, bottom field first";
    case kFieldOrderProgressive:
      return "progressive";
    default:
      return "progressive (not stated)";
  }
}

std::string PixelShapeText(double sampleAspect) {
  // A pixel within 1e-6 of 1 is called square.
  if (std::abs(sampleAspect - 1.0) < 1e-6) return "square";
  // The shapes of standard-definition television, by name.
  const struct {
    const char* name;
    int num, den;
  } named[] = {{"16:15", 16, 15}, {"64:45", 64, 45}, {"8:9", 8, 9}, {"32:27", 32, 27},
               {"12:11", 12, 11}, {"16:11", 16, 11}, {"10:11", 10, 11}, {"40:33", 40, 33}};
  for (const auto& n : named)
    if (std::abs(sampleAspect * n.den / n.num - 1.0) < 1e-4)
      return FormatMessage("%s (%.3f)", n.name, sampleAspect);
  return FormatMessage("%.3f", sampleAspect);
}

namespace {

// The wizard's four lines, then the standard it gives discs, its shape,
// codecs, sound as stored and the reader that opened it.
std::string DescribeSource(const TOrvoVideoObject& source) {
  std::string text;
  text += FormatMessage("Resolution: %d x %d\n", source.nWidth, source.nHeight);
  text += FormatMessage("Frame Rate:  %.2f\n", source.dFrameRate);
  text += FormatMessage("Total Frame: %d\n", static_cast<int>(source.nFrameCount));
  text += "Total Time:  " + FormatTotalTime(source.nFrameCount, source.dFrameRate) + "\n";
  // What a disc type picks when neither --pal, --ntsc nor --rate is given.
  text += FormatMessage("Standard:    %s (from its frame rate)\n",
                        StandardOfFrameRate(source.dFrameRate) == VideoStandard::NTSC ? "NTSC" : "PAL");
  // As shown: a quarter turn swaps the sides.
  const bool turned = source.nRotation == 90 || source.nRotation == 270;
  // With a quarter turn, the sides swap and the pixel shape inverts: 1920 x 1080 with square
  // pixels turned 90 degrees shows 0.56:1.
  text += "Aspect:      " +
          (turned && source.dSampleAspect > 0.0
               ? DisplayAspectText(source.nHeight, source.nWidth, 1.0 / source.dSampleAspect)
               : DisplayAspectText(source.nWidth, source.nHeight, source.dSampleAspect)) +
          "\n";
  text += "Scan:        " + ScanText(source.nFieldOrder) + "\n";
  // Not printed when the shape is unstated; the aspect line already says so.
  if (source.dSampleAspect > 0.0) text += "Pixel shape: " + PixelShapeText(source.dSampleAspect) + "\n";
  if (source.nRotation) text += FormatMessage("Rotation:    %d\u00b0\n", static_cast<int>(source.nRotation));
  if (!source.VideoCodecName.empty()) text += "Video:       " + source.VideoCodecName + "\n";
  if (source.nTrackChannels > 0 && source.nTrackSampleRate > 0) {
    text += FormatMessage("Audio:       %d Hz, %d channel%s", source.nTrackSampleRate, source.nTrackChannels,
                          source.nTrackChannels == 1 ? "" : "s");
    // The codec name is appended only when it is known.
    text += source.AudioCodecName.empty() ? "\n" : ", " + source.AudioCodecName + "\n";
  } else {
    text += "Audio:       none\n";
  }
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
      // The failure sets the exit code, and the remaining paths are still tried.
      exitCode = 1;
      continue;
    }
    // Printed only before a described source, so failed sources leave no empty lines.
    if (!first) out << "\n";  // a blank line between sources
    first = false;
    out << "Source:      " << path << "\n" << DescribeSource(*source);
  }
  return exitCode;
}

}  // namespace tovik::cli
