#include "mpeg/front/pass_statistics.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/messages/engine_report.h"
#include "platform/messages/messages.h"

namespace tovik {
namespace {

constexpr const char* kMagic = "tovik-mpeg-pass-statistics";
constexpr int kVersion = 1;
// More pictures than any disc holds, and far more than a damaged count needs.
constexpr int64_t kMostPictures = 100000000;

bool Refuse(const char* format, const std::string& path) {
  MPEGEncReportError(FormatMessage(format, path.c_str()));
  return false;
}

bool Sensible(const PictureCost& cost) {
  return cost.type >= 1 && cost.type <= 3 && std::isfinite(cost.bits) && std::isfinite(cost.headerBits) &&
         std::isfinite(cost.quantiser) && cost.bits > 0 && cost.headerBits >= 0 && cost.headerBits <= cost.bits &&
         cost.quantiser >= 1 && cost.quantiser <= 62;
}

}  // namespace

std::string PassStatisticsPath(const std::string& outputPath) { return outputPath + ".pass"; }

uint64_t PictureKey(const uint8_t* luma, size_t bytes) {
  uint64_t key = 14695981039346656037ull;  // FNV-1a
  for (size_t i = 0; i < bytes; ++i) key = (key ^ luma[i]) * 1099511628211ull;
  return key;
}

bool WritePassStatistics(const std::string& path, const PassIdentity& id, const std::vector<PictureCost>& costs) {
  std::ofstream out(path, std::ios::trunc);
  out << kMagic << ' ' << kVersion << '\n'
      << "type " << id.nOutputType << " size " << id.nWidth << 'x' << id.nHeight << " rate " << id.nFrameRateIndex
      << " frames " << id.nFrames << " key " << std::hex << id.nFirstFrameKey << std::dec << '\n'
      << "pictures " << costs.size() << '\n';
  out.precision(10);
  for (const PictureCost& cost : costs)
    out << cost.type << ' ' << cost.bits << ' ' << cost.headerBits << ' ' << cost.quantiser << '\n';
  out << "end\n";
  out.flush();
  if (!out) return Refuse("MPEGEnc: Unable to write the first pass's statistics file %s.", path);
  return true;
}

bool ReadPassStatistics(const std::string& path, const PassIdentity& expected, PassIdentity& found,
                        std::vector<PictureCost>& costs) {
  std::ifstream in(path);
  if (!in) return Refuse("MPEGEnc: The first pass's statistics file %s is missing.", path);
  std::string magic, typeWord, sizeWord, rateWord, framesWord, keyWord, picturesWord, end;
  int version = 0;
  char times = 0;
  int64_t pictures = -1;
  in >> magic >> version;
  if (!in || magic != kMagic || version != kVersion)
    return Refuse("MPEGEnc: %s is not a statistics file of this program's first pass.", path);
  in >> typeWord >> found.nOutputType >> sizeWord >> found.nWidth >> times >> found.nHeight >> rateWord >>
      found.nFrameRateIndex >> framesWord >> found.nFrames >> keyWord >> std::hex >> found.nFirstFrameKey >> std::dec >>
      picturesWord >> pictures;
  if (!in || typeWord != "type" || sizeWord != "size" || times != 'x' || rateWord != "rate" ||
      framesWord != "frames" || keyWord != "key" || picturesWord != "pictures" || pictures < 1 ||
      pictures > kMostPictures)
    return Refuse("MPEGEnc: The first pass's statistics file %s is damaged.", path);
  if (found.nOutputType != expected.nOutputType || found.nWidth != expected.nWidth ||
      found.nHeight != expected.nHeight || found.nFrameRateIndex != expected.nFrameRateIndex ||
      found.nFrames != expected.nFrames)
    return Refuse("MPEGEnc: The first pass's statistics file %s belongs to another conversion.", path);
  costs.clear();
  for (int64_t i = 0; i < pictures; ++i) {
    PictureCost cost;
    in >> cost.type >> cost.bits >> cost.headerBits >> cost.quantiser;
    if (!in || !Sensible(cost)) return Refuse("MPEGEnc: The first pass's statistics file %s is damaged.", path);
    costs.push_back(cost);
  }
  in >> end;
  if (!in || end != "end") return Refuse("MPEGEnc: The first pass's statistics file %s is damaged.", path);
  return true;
}

}  // namespace tovik
