#include "es_fixtures.h"

#include "test_support.h"

namespace muxtest {

namespace {

bool startCodeAt(const std::vector<uint8_t>& d, size_t i) {
  return i + 4 <= d.size() && d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1;
}

constexpr int kLayer2Kbps[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
constexpr int kSampleRates[3] = {44100, 48000, 32000};

}  // namespace

std::vector<uint8_t> makeWithFfmpeg(const std::string& arguments, const std::filesystem::path& file) {
  const auto result = testsupport::Run("ffmpeg -nostdin -v error -y " + arguments + " " +
                                       testsupport::ShellQuote(file.string()));
  if (result.exitCode != 0) return {};
  return testsupport::ReadFileBytes(file);
}

Elementary splitVideo(std::vector<uint8_t> bytes, double frameRate) {
  Elementary es;
  es.bytes = std::move(bytes);
  const auto& d = es.bytes;
  const double frameTicks = 27000000.0 / frameRate;
  long pending = -1;  // first header of the group in front of the next picture
  int coded = 0;
  int gopBase = 0;
  size_t end = d.size();
  for (size_t i = 0; i + 6 <= d.size(); ++i) {
    if (!startCodeAt(d, i)) continue;
    const int code = d[i + 3];
    if (code == 0xB3 || code == 0xB8) {
      if (pending < 0) pending = static_cast<long>(i);
      if (code == 0xB8) gopBase = coded;
    } else if (code == 0x00) {
      const size_t start = pending >= 0 ? static_cast<size_t>(pending) : i;
      pending = -1;
      if (!es.units.empty()) es.units.back().bytes = static_cast<uint32_t>(start - es.units.back().offset);
      AccessUnit unit;
      unit.offset = start;
      const int temporalReference = (d[i + 4] << 2) | (d[i + 5] >> 6);
      unit.pictureType = (d[i + 5] >> 3) & 7;
      const int display = gopBase + temporalReference;
      unit.pts = (display + 1) * frameTicks;
      unit.dts = unit.pictureType == 3 ? unit.pts : coded * frameTicks;
      es.units.push_back(unit);
      ++coded;
    } else if (code == 0xB7) {
      end = i;
    }
    i += 3;
  }
  if (!es.units.empty()) es.units.back().bytes = static_cast<uint32_t>(end - es.units.back().offset);
  es.trailing = d.size() - end;
  return es;
}

Elementary splitAudio(std::vector<uint8_t> bytes) {
  Elementary es;
  es.bytes = std::move(bytes);
  const auto& d = es.bytes;
  size_t i = 0;
  int frame = 0;
  while (i + 4 <= d.size() && d[i] == 0xFF && (d[i + 1] & 0xF0) == 0xF0) {
    const int kbps = kLayer2Kbps[d[i + 2] >> 4];
    const int rate = kSampleRates[(d[i + 2] >> 2) & 3];
    const int padding = (d[i + 2] >> 1) & 1;
    const auto size = static_cast<uint32_t>(144000 * kbps / rate + padding);
    AccessUnit unit;
    unit.offset = i;
    unit.bytes = size;
    unit.pts = frame * 1152.0 * 27000000.0 / rate;
    unit.dts = unit.pts;
    es.units.push_back(unit);
    ++frame;
    i += size;
  }
  es.trailing = d.size() - i;
  return es;
}

std::vector<uint8_t> withScanPlaceholders(const std::vector<uint8_t>& video) {
  static const uint8_t kBlock[18] = {0x00, 0x00, 0x01, 0xB2, 0x10, 0x0E, 0x00, 0x80, 0x80,
                                     0x00, 0x80, 0x80, 0x00, 0x80, 0x80, 0x00, 0x80, 0x80};
  std::vector<uint8_t> out;
  out.reserve(video.size() + video.size() / 100);
  bool inIPicture = false;
  size_t copied = 0;
  for (size_t i = 0; i + 6 <= video.size(); ++i) {
    if (!startCodeAt(video, i)) continue;
    const int code = video[i + 3];
    if (code == 0x00) {
      inIPicture = ((video[i + 5] >> 3) & 7) == 1;
    } else if (inIPicture && code != 0xB5) {
      // first start code behind the picture header and its extensions
      out.insert(out.end(), video.begin() + static_cast<long>(copied), video.begin() + static_cast<long>(i));
      out.insert(out.end(), kBlock, kBlock + sizeof kBlock);
      copied = i;
      inIPicture = false;
    }
    i += 3;
  }
  out.insert(out.end(), video.begin() + static_cast<long>(copied), video.end());
  return out;
}

}  // namespace muxtest
