#include "core/disc_fill.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/output_type_codes.h"
#include "platform/disctools/disc_image.h"
#include "platform/messages/messages.h"

namespace tovik {
namespace {

constexpr uint64_t kMegabyte = 1024 * 1024;
constexpr uint64_t kDataSectorBytes = 2048;
constexpr uint64_t kRawCdSectorBytes = 2352;
constexpr uint64_t kVideoCdPackBytes = 2324;  // one pack per Mode 2 Form 2 sector

// The plan aims a little below the disc. The rates are ceilings: the video
// of the variable-rate types never averages above its rate, but content that
// needs less leaves the disc emptier.
constexpr double kTargetShare = 0.995;

struct _TYPE_FILL {
  int nLowest;   // kbit/s below which the pictures fall apart
  int nHighest;  // kbit/s the type allows
  // File bytes per byte of nominal video + sound at most, measured on
  // detailed 20 s sources: VCD pads to its constant rate plus its 1.4 %
  // margin (1.031 to 1.033); SVCD 0.95 to 0.98 and DVD 0.97 to 0.997.
  double dYield;
};

_TYPE_FILL FillOfType(int outputType, int audioKbps) {
  switch (outputType) {
    case kOutputTypeVCD:
      return {600, 1856, 1.033};  // 1856: constrained parameters
    case kOutputTypeSVCD:
      return {1000, std::max(1000, 2778 - audioKbps), 1.0};  // 2778: video and sound of an SVCD
    default:
      return {1500, 9800, 1.0};
  }
}

bool IsCdImage(int outputType) { return outputType == kOutputTypeVCD || outputType == kOutputTypeSVCD; }

// vcdimager's own sectors (pregap, ISO 9660 track, entries) around the MPEG
// track: about 675 measured.
constexpr uint64_t kCdImageSectors = 700;
// genisoimage's UDF and ISO structures and dvdauthor's IFO files: 966 656
// bytes measured, whatever the title's length.
constexpr uint64_t kDvdImageBytes = 972'800;

// MPEG file bytes the disc leaves for `discBytes`, or 0.
double MpegBytesFor(int outputType, double discBytes) {
  if (IsCdImage(outputType)) {
    const double sectors = discBytes / kDataSectorBytes - kCdImageSectors;
    return std::max(0.0, sectors * kVideoCdPackBytes);
  }
  return std::max(0.0, discBytes - kDvdImageBytes);
}

double ImageBytesOf(int outputType, double mpegBytes) {
  if (IsCdImage(outputType)) return (std::ceil(mpegBytes / kVideoCdPackBytes) + kCdImageSectors) * kDataSectorBytes;
  return mpegBytes + kDvdImageBytes;
}

}  // namespace

bool ParseDiscSize(const std::string& text, _DISC_SIZE& size) {
  static const struct {
    const char* name;
    uint64_t bytes;
  } kDiscs[] = {{"dvd5", 4'700'000'000ULL}, {"dvd9", 8'500'000'000ULL}, {"cd700", 700 * kMegabyte},
                {"cd800", 800 * kMegabyte}};
  for (const auto& disc : kDiscs)
    if (text == disc.name) {
      size = {disc.name, disc.bytes};
      return true;
    }
  if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const uint64_t megabytes = std::stoull(text);
  if (megabytes == 0) return false;
  size = {text + " MB", megabytes * kMegabyte};
  return true;
}

_DISC_FILL_PLAN PlanDiscFill(int outputType, int audioKbps, double seconds, const _DISC_SIZE& disc,
                             uint64_t extraBytes) {
  const _TYPE_FILL fill = FillOfType(outputType, audioKbps);
  _DISC_FILL_PLAN plan;
  plan.nLowestVideoBitrate = fill.nLowest;
  const double room = static_cast<double>(disc.nBytes) * kTargetShare - static_cast<double>(extraBytes);
  const double mpegBytes = MpegBytesFor(outputType, room);
  const double bytesPerKbit = 1000.0 / 8 * fill.dYield;  // file bytes per second per kbit/s
  plan.dFittingSeconds = mpegBytes / (bytesPerKbit * (fill.nLowest + audioKbps));
  if (seconds <= 0) return plan;
  const double rate = mpegBytes / (seconds * bytesPerKbit) - audioKbps;
  if (rate < fill.nLowest) return plan;
  plan.bFits = true;
  plan.bCapped = rate > fill.nHighest;
  plan.nVideoBitrate = plan.bCapped ? fill.nHighest : static_cast<int>(rate);
  plan.nExpectedBytes = static_cast<uint64_t>(
      ImageBytesOf(outputType, seconds * bytesPerKbit * (plan.nVideoBitrate + audioKbps)) + extraBytes);
  return plan;
}

std::string RunningTimeText(double seconds) {
  const long whole = static_cast<long>(seconds);
  return FormatMessage("%ld:%02ld:%02ld", whole / 3600, whole % 3600 / 60, whole % 60);
}

std::string TooLongForDiscText(const _DISC_FILL_PLAN& plan, double seconds, const _DISC_SIZE& disc) {
  return FormatMessage("%s of video does not fit on %s even at %d kbit/s; at most %s fits.",
                       RunningTimeText(seconds).c_str(), disc.name.c_str(), plan.nLowestVideoBitrate,
                       RunningTimeText(plan.dFittingSeconds).c_str());
}

uint64_t DiscBytesOfImage(int outputType, const std::string& imageName, int volumes) {
  std::error_code error;
  if (!IsCdImage(outputType)) {
    const auto bytes = std::filesystem::file_size(imageName + ".iso", error);
    return error ? 0 : bytes;
  }
  uint64_t total = 0;
  for (int volume = 1; volume <= volumes; ++volume) {
    const auto bytes = std::filesystem::file_size(ImageNameOfVolume(imageName, volume) + ".bin", error);
    if (!error) total += bytes / kRawCdSectorBytes * kDataSectorBytes;
  }
  return total;
}

}  // namespace tovik
