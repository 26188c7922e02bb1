#include "vbv_simulator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ps_walker.h"
#include "test_support.h"

namespace testsupport {
namespace {

constexpr int kVideoStreamId = 0xE0;
constexpr uint32_t kVariableDelay = 0xFFFF;

class Bits {
 public:
  Bits(const std::vector<uint8_t>& bytes, size_t byteOffset) : bytes_(bytes), pos_(byteOffset * 8) {}
  uint32_t Read(int n) {
    uint32_t value = 0;
    for (int i = 0; i < n; ++i, ++pos_) {
      const size_t byte = pos_ / 8;
      const int bit = byte < bytes_.size() ? (bytes_[byte] >> (7 - pos_ % 8)) & 1 : 0;
      value = (value << 1) | static_cast<uint32_t>(bit);
    }
    return value;
  }
  void Skip(int n) { pos_ += static_cast<size_t>(n); }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t pos_;
};

struct Picture {
  size_t begin = 0;  // the first header that belongs to it
  size_t end = 0;
  uint32_t vbvDelay = kVariableDelay;
  bool repeatsField = false;
};

struct Sequence {
  bool found = false;
  double frameRate = 25;
  double bitRate = 0;
  double bufferBits = 0;
};

double FrameRateOfCode(int code) {
  static const double kRates[] = {0, 24000.0 / 1001, 24, 25, 30000.0 / 1001, 30, 50, 60000.0 / 1001, 60};
  return code >= 1 && code <= 8 ? kRates[code] : 25;
}

std::vector<uint8_t> VideoOf(const std::vector<uint8_t>& file) {
  const bool elementary = file.size() >= 4 && file[0] == 0 && file[1] == 0 && file[2] == 1 && file[3] == 0xB3;
  if (elementary) return file;
  return muxtest::walk(file).elementary(file, kVideoStreamId);
}

// The pictures of an elementary stream with the first sequence header's values.
std::vector<Picture> Pictures(const std::vector<uint8_t>& es, Sequence& sequence) {
  std::vector<Picture> pictures;
  bool open = false;  // the last picture has not ended yet
  bool headersPending = false;
  size_t pendingBegin = 0;
  uint32_t bitRateUnits = 0;
  uint32_t bufferUnits = 0;
  for (size_t i = 0; i + 3 < es.size(); ++i) {
    if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1) continue;
    const int code = es[i + 3];
    const bool endsPicture = code == 0x00 || code == 0xB3 || code == 0xB8 || code == 0xB7;
    if (endsPicture && open) {
      pictures.back().end = i;
      open = false;
    }
    if ((code == 0xB3 || code == 0xB8) && !headersPending) {
      headersPending = true;
      pendingBegin = i;
    }
    Bits bits(es, i + 4);
    if (code == 0xB3 && !sequence.found) {
      sequence.found = true;
      bits.Skip(12 + 12 + 4);
      sequence.frameRate = FrameRateOfCode(static_cast<int>(bits.Read(4)));
      bitRateUnits = bits.Read(18);
      bits.Skip(1);
      bufferUnits = bits.Read(10);
    } else if (code == 0xB5) {
      const uint32_t id = bits.Read(4);
      if (id == 1 && pictures.empty()) {  // sequence extension
        bits.Skip(8 + 1 + 2 + 2 + 2);
        bitRateUnits += bits.Read(12) << 18;
        bits.Skip(1);
        bufferUnits += bits.Read(8) << 10;
      } else if (id == 8 && open) {  // picture coding extension
        bits.Skip(16 + 2 + 2 + 1 + 1 + 1 + 1 + 1 + 1);
        pictures.back().repeatsField = bits.Read(1) != 0;
      }
    } else if (code == 0x00) {
      Picture picture;
      picture.begin = headersPending ? pendingBegin : i;
      bits.Skip(10 + 3);
      picture.vbvDelay = bits.Read(16);
      pictures.push_back(picture);
      open = true;
      headersPending = false;
    }
  }
  if (open) pictures.back().end = es.size();
  sequence.bitRate = bitRateUnits * 400.0;
  sequence.bufferBits = bufferUnits * 16384.0;
  return pictures;
}

}  // namespace

VbvReport SimulateVbv(const std::filesystem::path& file, double bitRate) {
  VbvReport report;
  const std::vector<uint8_t> es = VideoOf(ReadFileBytes(file));
  Sequence sequence;
  const std::vector<Picture> pictures = Pictures(es, sequence);
  if (!sequence.found || pictures.empty()) return report;
  report.found = true;
  report.pictures = static_cast<int>(pictures.size());
  report.headerBitRate = sequence.bitRate;
  report.bufferBits = sequence.bufferBits;

  const double rate = bitRate > 0 ? bitRate : sequence.bitRate;
  const double size = sequence.bufferBits;
  const double period = 1 / sequence.frameRate;
  const uint32_t firstDelay = pictures.front().vbvDelay;
  double level = firstDelay == kVariableDelay || firstDelay == 0 ? size : std::min(size, rate * firstDelay / 90000.0);
  std::vector<double> sizes;
  for (const Picture& picture : pictures) {
    const double bits = 8.0 * static_cast<double>(picture.end - picture.begin);
    sizes.push_back(bits);
    report.largestPictureBits = std::max(report.largestPictureBits, bits);
    if (bits > level + 1e-6) {
      ++report.underflows;
      level = 0;
    } else {
      level -= bits;
    }
    level += rate * period * (picture.repeatsField ? 1.5 : 1.0);
    if (level > size) {
      if (picture.vbvDelay != kVariableDelay) ++report.overflows;
      level = size;
    }
  }

  const size_t perSecond = std::max<size_t>(1, static_cast<size_t>(std::lround(sequence.frameRate)));
  double run = 0;
  for (size_t k = 0; k < sizes.size(); ++k) {
    run += sizes[k];
    if (k >= perSecond) run -= sizes[k - perSecond];
    report.peakBitsPerSecond = std::max(report.peakBitsPerSecond, run);
  }
  return report;
}

}  // namespace testsupport
