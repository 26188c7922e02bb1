#include "vbv_simulator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ps_walker.h"
#include "test_support.h"

namespace testsupport {

namespace {

constexpr double kStampTick = 1.0 / 90000;

struct Picture {
  size_t start = 0;  // first byte, the headers in front of it included
  size_t startCodeEnd = 0;
  size_t end = 0;
  int type = 0;
  int vbvDelay = 0xFFFF;
  double displayPeriods = 1;  // frame periods the picture is shown for
};

struct VideoStream {
  std::vector<Picture> pictures;
  double bitRate = 0;
  double bufferBits = 0;
  double period = 0;  // seconds per frame
};

bool isStartCode(const std::vector<uint8_t>& es, size_t i) {
  return i + 4 <= es.size() && es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1;
}

VideoStream parse(const std::vector<uint8_t>& es) {
  static const double kPeriods[] = {0, 1001.0 / 24000, 1.0 / 24, 1.0 / 25, 1001.0 / 30000,
                                    1.0 / 30, 1.0 / 50, 1001.0 / 60000, 1.0 / 60};
  VideoStream v;
  uint32_t rateField = 0, rateExtension = 0, bufferField = 0, bufferExtension = 0;
  bool progressiveSequence = true;
  size_t pending = std::string::npos;
  for (size_t i = 0; i + 12 <= es.size(); ++i) {
    if (!isStartCode(es, i)) continue;
    const uint8_t code = es[i + 3];
    const uint8_t* b = es.data() + i + 4;
    if (code == 0xB3 || code == 0xB8) {
      if (pending == std::string::npos) pending = i;
      if (code == 0xB3) {
        v.period = kPeriods[std::min(b[3] & 0x0F, 8)];
        rateField = (b[4] << 10) | (b[5] << 2) | (b[6] >> 6);
        bufferField = ((b[6] & 0x1F) << 5) | (b[7] >> 3);
      }
    } else if (code == 0xB5 && (b[0] >> 4) == 1) {
      progressiveSequence = (b[1] >> 3) & 1;
      rateExtension = ((b[2] & 0x1F) << 7) | (b[3] >> 1);
      bufferExtension = b[4];
    } else if (code == 0xB5 && (b[0] >> 4) == 8 && !v.pictures.empty()) {
      const bool topFirst = b[3] >> 7;
      const bool repeat = (b[3] >> 1) & 1;
      if (repeat) v.pictures.back().displayPeriods = progressiveSequence ? (topFirst ? 3 : 2) : 1.5;
    } else if (code == 0x00) {
      Picture p;
      p.start = pending == std::string::npos ? i : pending;
      p.startCodeEnd = i + 4;
      p.type = (b[1] >> 3) & 7;
      p.vbvDelay = ((b[1] & 7) << 13) | (b[2] << 5) | (b[3] >> 3);
      if (!v.pictures.empty()) v.pictures.back().end = p.start;
      v.pictures.push_back(p);
      pending = std::string::npos;
    }
    i += 3;
  }
  v.bitRate = static_cast<double>((rateExtension << 18) | rateField) * 400;
  v.bufferBits = static_cast<double>((bufferExtension << 10) | bufferField) * 16384;
  if (!v.pictures.empty()) v.pictures.back().end = es.size();
  return v;
}

// Decoding times from the first one on: after a B picture the next comes when
// its display ends; after an I or P picture, when the previous I or P picture's
// display ends (that one is shown while this one waits).
std::vector<double> decodingTimes(const VideoStream& v, double first) {
  std::vector<double> times;
  double t = first;
  const Picture* previousAnchor = nullptr;
  for (const Picture& p : v.pictures) {
    times.push_back(t);
    const bool b = p.type == 3;
    const Picture& shown = b || previousAnchor == nullptr ? p : *previousAnchor;
    t += shown.displayPeriods * v.period;
    if (!b) previousAnchor = &p;
  }
  return times;
}

std::vector<uint8_t> videoOf(const std::vector<uint8_t>& file) {
  if (isStartCode(file, 0) && file[3] == 0xBA) {
    const muxtest::Stream s = muxtest::walk(file);
    for (const muxtest::Pack& pack : s.packs)
      for (const muxtest::Packet& p : pack.packets)
        if (p.streamId >= 0xE0 && p.streamId <= 0xEF) return s.elementary(file, p.streamId);
    return {};
  }
  return file;
}

}  // namespace

VbvReport SimulateVbv(const std::filesystem::path& file, double bitRate) {
  VbvReport r;
  const std::vector<uint8_t> es = videoOf(ReadFileBytes(file));
  const VideoStream v = parse(es);
  r.headerBitRate = v.bitRate;
  r.bufferBits = v.bufferBits;
  r.found = !v.pictures.empty() && v.period > 0 && v.bufferBits > 0;
  const double R = bitRate > 0 ? bitRate : v.bitRate;
  if (!r.found || R <= 0) return r;
  r.pictures = static_cast<int>(v.pictures.size());
  const double B = v.bufferBits;
  const double totalBits = 8.0 * static_cast<double>(es.size());
  for (const Picture& p : v.pictures)
    r.largestPictureBits = std::max(r.largestPictureBits, 8.0 * static_cast<double>(p.end - p.start));
  // 0xFFFF marks a picture whose delay is not stated; one such picture makes
  // the stated delays of the others meaningless.
  const bool delaysStated =
      std::none_of(v.pictures.begin(), v.pictures.end(), [](const Picture& p) { return p.vbvDelay == 0xFFFF; });

  std::vector<double> times;
  if (delaysStated) {
    // Each picture's start code arrives vbv_delay before its decoding time;
    // the bytes between two start codes enter at a steady rate, and those
    // before the first and after the last at the bit rate.
    const Picture& first = v.pictures.front();
    times = decodingTimes(v, 8.0 * static_cast<double>(first.startCodeEnd) / R + first.vbvDelay / 90000.0);
    std::vector<double> at, bits;  // arrival of each start code's end, and the bits up to it
    for (size_t n = 0; n < v.pictures.size(); ++n) {
      at.push_back(times[n] - v.pictures[n].vbvDelay / 90000.0);
      bits.push_back(8.0 * static_cast<double>(v.pictures[n].startCodeEnd));
      // Delays that ask for more than the bit rate bring the picture late.
      if (n > 0 && bits[n] - bits[n - 1] > R * (at[n] - at[n - 1] + kStampTick)) ++r.underflows;
    }
    auto arrivalOf = [&](double b) {
      const size_t k = static_cast<size_t>(std::upper_bound(bits.begin(), bits.end(), b) - bits.begin());
      if (k == 0) return at[0] - (bits[0] - b) / R;
      if (k == bits.size()) return at.back() + (b - bits.back()) / R;
      return at[k - 1] + (b - bits[k - 1]) / (bits[k] - bits[k - 1]) * (at[k] - at[k - 1]);
    };
    auto arrivedBy = [&](double t) {
      const size_t k = static_cast<size_t>(std::upper_bound(at.begin(), at.end(), t) - at.begin());
      if (k == 0) return std::max(0.0, bits[0] - (at[0] - t) * R);
      if (k == at.size()) return std::min(totalBits, bits.back() + (t - at.back()) * R);
      return bits[k - 1] + (t - at[k - 1]) / (at[k] - at[k - 1]) * (bits[k] - bits[k - 1]);
    };
    for (size_t n = 0; n < v.pictures.size(); ++n) {
      const Picture& p = v.pictures[n];
      if (arrivalOf(8.0 * static_cast<double>(p.end)) > times[n] + kStampTick) ++r.underflows;
      if (arrivedBy(times[n]) - 8.0 * static_cast<double>(p.start) > B + R * kStampTick) ++r.overflows;
    }
  } else {
    // Variable rate: the buffer fills at R until it is full, then decoding starts.
    const double start = std::min(B, totalBits) / R;
    times = decodingTimes(v, start);
    double delivered = std::min(B, totalBits);
    double removed = 0;
    double now = start;
    for (size_t n = 0; n < v.pictures.size(); ++n) {
      delivered = std::min({delivered + R * (times[n] - now), removed + B, totalBits});
      now = times[n];
      const double needed = 8.0 * static_cast<double>(v.pictures[n].end);
      if (delivered + R * kStampTick < needed) ++r.underflows;
      removed = needed;
    }
  }

  // The most bits decoded within any one second.
  size_t last = 0;
  double window = 0;
  for (size_t n = 0; n < v.pictures.size(); ++n) {
    while (last < v.pictures.size() && times[last] < times[n] + 1.0 - kStampTick) {
      window += 8.0 * static_cast<double>(v.pictures[last].end - v.pictures[last].start);
      ++last;
    }
    r.peakBitsPerSecond = std::max(r.peakBitsPerSecond, window);
    window -= 8.0 * static_cast<double>(v.pictures[n].end - v.pictures[n].start);
  }
  return r;
}

}  // namespace testsupport
