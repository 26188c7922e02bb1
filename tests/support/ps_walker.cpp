#include "ps_walker.h"

#include <algorithm>
#include <cstdio>

namespace muxtest {

namespace {

bool startCodeAt(const std::vector<uint8_t>& d, size_t i, int code) {
  return i + 4 <= d.size() && d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1 && d[i + 3] == code;
}

std::string format(const char* text, size_t a, size_t b = 0) {
  char line[200];
  std::snprintf(line, sizeof line, text, a, b);
  return line;
}

// Parses the PES header behind the length field; returns its byte count.
size_t parsePesHeader(const uint8_t* b, size_t length, bool mpeg2, Packet& p, std::vector<std::string>& problems) {
  if (mpeg2) {
    if (length < 3 || (b[0] >> 6) != 2) {
      problems.push_back(format("bad MPEG-2 PES header at byte %zu", p.offset));
      return length;
    }
    const int flags = b[1] >> 6;
    const bool extension = (b[1] & 1) != 0;
    const size_t headerLength = 3 + b[2];
    size_t i = 3;
    if (flags & 2) {
      p.pts = readStamp(b + i);
      i += 5;
    }
    if (flags == 3) {
      p.dts = readStamp(b + i);
      i += 5;
    }
    if (extension) {
      const uint8_t ext = b[i++];
      if (ext & 0x10) {
        p.bufferField = true;
        p.bufferScale = (b[i] >> 5) & 1;
        p.bufferSize = ((b[i] & 0x1F) << 8) | b[i + 1];
        i += 2;
      }
    }
    for (; i < headerLength; ++i) {
      if (b[i] != 0xFF) problems.push_back(format("non-0xFF stuffing at byte %zu", p.offset));
      ++p.stuffing;
    }
    return headerLength;
  }
  size_t i = 0;
  while (i < length && b[i] == 0xFF) {
    ++i;
    ++p.stuffing;
  }
  if (p.stuffing > 16) problems.push_back(format("more than 16 stuffing bytes at byte %zu", p.offset));
  if (i < length && (b[i] >> 6) == 1) {
    p.bufferField = true;
    p.bufferScale = (b[i] >> 5) & 1;
    p.bufferSize = ((b[i] & 0x1F) << 8) | b[i + 1];
    i += 2;
  }
  const int code = b[i] >> 4;
  if (code == 2) {
    p.pts = readStamp(b + i);
    i += 5;
  } else if (code == 3) {
    p.pts = readStamp(b + i);
    p.dts = readStamp(b + i + 5);
    i += 10;
  } else if (b[i] == 0x0F) {
    i += 1;
  } else {
    problems.push_back(format("bad MPEG-1 packet header at byte %zu", p.offset));
  }
  return i;
}

}  // namespace

int64_t readStamp(const uint8_t* b) {
  return (static_cast<int64_t>((b[0] >> 1) & 7) << 30) | (b[1] << 22) | ((b[2] >> 1) << 15) | (b[3] << 7) |
         (b[4] >> 1);
}

std::vector<uint8_t> Stream::elementary(const std::vector<uint8_t>& file, int streamId) const {
  std::vector<uint8_t> out;
  for (const Pack& pack : packs)
    for (const Packet& p : pack.packets)
      if (p.streamId == streamId)
        out.insert(out.end(), file.begin() + static_cast<long>(p.payloadOffset),
                   file.begin() + static_cast<long>(p.payloadOffset + p.payloadBytes));
  return out;
}

Stream walk(const std::vector<uint8_t>& d) {
  Stream s;
  size_t pos = 0;
  while (pos < d.size()) {
    if (startCodeAt(d, pos, 0xB9)) {
      s.endCode = true;
      if (pos + 4 != d.size()) s.problems.push_back(format("bytes after the end code at %zu", pos));
      break;
    }
    if (!startCodeAt(d, pos, 0xBA)) {
      s.problems.push_back(format("no pack start code at byte %zu", pos));
      break;
    }
    Pack pack;
    pack.offset = pos;
    const uint8_t* b = d.data() + pos + 4;
    if (pos + 14 > d.size()) {
      s.problems.push_back(format("truncated pack header at byte %zu", pos));
      break;
    }
    if ((b[0] >> 6) == 1) {
      pack.mpeg2 = true;
      const int64_t base = (static_cast<int64_t>((b[0] >> 3) & 7) << 30) | (static_cast<int64_t>(b[0] & 3) << 28) |
                           (b[1] << 20) | (((b[2] >> 3) & 0x1F) << 15) | ((b[2] & 3) << 13) | (b[3] << 5) |
                           (b[4] >> 3);
      const int ext = ((b[4] & 3) << 7) | (b[5] >> 1);
      if ((b[0] & 4) == 0 || (b[2] & 4) == 0 || (b[4] & 4) == 0 || (b[5] & 1) == 0)
        s.problems.push_back(format("bad SCR markers in pack at %zu", pos));
      pack.scr = base * 300 + ext;
      pack.muxRate = (b[6] << 14) | (b[7] << 6) | (b[8] >> 2);
      pos += 14 + (b[9] & 7);
    } else {
      pack.scr = readStamp(b) * 300;
      pack.muxRate = ((b[5] & 0x7F) << 15) | (b[6] << 7) | (b[7] >> 1);
      pos += 12;
    }
    while (pos + 6 <= d.size() && d[pos] == 0 && d[pos + 1] == 0 && d[pos + 2] == 1 && d[pos + 3] != 0xBA &&
           d[pos + 3] != 0xB9) {
      const int id = d[pos + 3];
      const size_t length = (d[pos + 4] << 8) | d[pos + 5];
      if (pos + 6 + length > d.size()) {
        s.problems.push_back(format("packet at %zu runs past the end", pos));
        pos = d.size();
        break;
      }
      if (id == 0xBB) {
        pack.systemHeader = true;
        pack.systemHeaderBytes.assign(d.begin() + static_cast<long>(pos), d.begin() + static_cast<long>(pos + 6 + length));
      } else {
        Packet p;
        p.streamId = id;
        p.offset = pos;
        if (id == 0xE0 || id == 0xC0) {
          const size_t header = parsePesHeader(d.data() + pos + 6, length, pack.mpeg2, p, s.problems);
          p.payloadOffset = pos + 6 + header;
          p.payloadBytes = static_cast<int>(length - header);
        } else {
          p.payloadOffset = pos + 6;
          p.payloadBytes = static_cast<int>(length);
        }
        pack.packets.push_back(p);
      }
      pos += 6 + length;
    }
    while (pos < d.size() && d[pos] == 0 && !startCodeAt(d, pos, 0xBA) && !startCodeAt(d, pos, 0xB9)) {
      ++pack.trailingZeros;
      ++pos;
    }
    pack.size = pos - pack.offset;
    s.packs.push_back(pack);
  }
  if (!s.endCode) s.problems.push_back("no program end code");
  return s;
}


namespace {

constexpr double kTicksPerSecond = 27000000.0;

// One packet of a stream: where its payload lies in the elementary stream and
// when it enters the buffer.
struct Arrival {
  size_t esStart = 0;
  size_t esEnd = 0;
  double enters = 0;   // the pack's SCR
  double arrived = 0;  // its last byte, at the pack's mux rate
  std::optional<int64_t> pts;
  std::optional<int64_t> dts;
};

struct Unit {
  size_t start = 0;  // first byte, headers in front of it included
  size_t stampAt = 0;  // where its stamp belongs: picture start code or frame header
  size_t end = 0;
  double duration = 0;  // ticks, for the next unit without a stamp
  std::optional<double> decodes;
};

bool isVideo(int id) { return id >= 0xE0 && id <= 0xEF; }

int64_t bufferFromSystemHeader(const Stream& s, int streamId) {
  for (const Pack& pack : s.packs) {
    const std::vector<uint8_t>& h = pack.systemHeaderBytes;
    for (size_t i = 12; i + 3 <= h.size(); i += 3) {
      const bool all = h[i] == (isVideo(streamId) ? 0xB9 : 0xB8);
      if (h[i] != streamId && !all) continue;
      const int64_t size = ((h[i + 1] & 0x1F) << 8) | h[i + 2];
      return size * ((h[i + 1] & 0x20) ? 1024 : 128);
    }
  }
  return 0;
}

// Pictures with the sequence and GOP headers in front of them.
std::vector<Unit> videoUnits(const std::vector<uint8_t>& es, std::vector<std::string>& problems) {
  static const double kPeriods[] = {0, 1001.0 / 24000, 1.0 / 24, 1.0 / 25, 1001.0 / 30000,
                                    1.0 / 30, 1.0 / 50, 1001.0 / 60000, 1.0 / 60};
  std::vector<Unit> units;
  double period = 0;
  bool progressiveSequence = true;
  size_t pending = std::string::npos;
  for (size_t i = 0; i + 4 <= es.size(); ++i) {
    if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1) continue;
    const uint8_t code = es[i + 3];
    if (code == 0xB3 || code == 0xB8) {
      if (pending == std::string::npos) pending = i;
      if (code == 0xB3 && i + 8 <= es.size()) period = kPeriods[std::min(es[i + 7] & 0x0F, 8)] * kTicksPerSecond;
    } else if (code == 0x00) {
      Unit unit;
      unit.start = pending == std::string::npos ? i : pending;
      unit.stampAt = i;
      unit.duration = period;
      if (!units.empty()) units.back().end = unit.start;
      units.push_back(unit);
      pending = std::string::npos;
    } else if (code == 0xB5 && i + 8 <= es.size()) {
      const int id = es[i + 4] >> 4;
      if (id == 1) progressiveSequence = (es[i + 5] >> 3) & 1;
      if (id == 8 && !units.empty()) {
        const bool topFirst = es[i + 7] >> 7;
        const bool repeat = (es[i + 7] >> 1) & 1;
        if (repeat) units.back().duration = period * (progressiveSequence ? (topFirst ? 3 : 2) : 1.5);
      }
    }
    i += 3;
  }
  if (units.empty()) problems.push_back("no picture in the video stream");
  else units.back().end = es.size();
  if (period == 0) problems.push_back("no sequence header in the video stream");
  return units;
}

// Layer II frames, read header by header.
std::vector<Unit> audioUnits(const std::vector<uint8_t>& es, std::vector<std::string>& problems) {
  static const int kKbps[] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
  static const int kRates[] = {44100, 48000, 32000, 0};
  std::vector<Unit> units;
  size_t at = 0;
  while (at + 4 <= es.size()) {
    const int kbps = kKbps[es[at + 2] >> 4];
    const int rate = kRates[(es[at + 2] >> 2) & 3];
    if (es[at] != 0xFF || (es[at + 1] & 0xFE) != 0xFC || kbps == 0 || rate == 0) {
      problems.push_back(format("no Layer II frame header at byte %zu of the sound", at));
      break;
    }
    Unit unit;
    unit.start = unit.stampAt = at;
    unit.end = at + static_cast<size_t>(144000 * kbps / rate + ((es[at + 2] >> 1) & 1));
    unit.duration = 1152.0 / rate * kTicksPerSecond;
    units.push_back(unit);
    at = unit.end;
  }
  if (!units.empty()) units.back().end = es.size();
  return units;
}

BufferCheck checkStream(const std::vector<uint8_t>& file, const Stream& s, int streamId) {
  BufferCheck check;
  check.streamId = streamId;
  std::vector<uint8_t> es;
  std::vector<Arrival> arrivals;
  for (const Pack& pack : s.packs) {
    const double byteRate = pack.muxRate * 50.0;
    for (const Packet& p : pack.packets) {
      if (p.streamId != streamId) continue;
      if (check.bufferBytes == 0 && p.bufferField) check.bufferBytes = p.bufferSize * (p.bufferScale ? 1024 : 128);
      Arrival a;
      a.esStart = es.size();
      a.esEnd = es.size() + static_cast<size_t>(p.payloadBytes);
      a.enters = static_cast<double>(pack.scr);
      const size_t packetEnd = p.payloadOffset + static_cast<size_t>(p.payloadBytes);
      a.arrived = a.enters + (byteRate > 0 ? static_cast<double>(packetEnd - pack.offset) / byteRate * kTicksPerSecond : 0);
      a.pts = p.pts;
      a.dts = p.dts;
      arrivals.push_back(a);
      es.insert(es.end(), file.begin() + static_cast<long>(p.payloadOffset),
                file.begin() + static_cast<long>(packetEnd));
    }
  }
  if (check.bufferBytes == 0) check.bufferBytes = bufferFromSystemHeader(s, streamId);
  if (check.bufferBytes == 0) check.problems.push_back("no buffer size for the stream");

  std::vector<Unit> units = isVideo(streamId) ? videoUnits(es, check.problems) : audioUnits(es, check.problems);
  check.units = static_cast<int>(units.size());

  // A packet's stamps belong to the first unit whose stamp position lies in it.
  size_t next = 0;
  for (const Arrival& a : arrivals) {
    while (next < units.size() && units[next].stampAt < a.esStart) ++next;
    if (next < units.size() && units[next].stampAt < a.esEnd && a.pts)
      units[next].decodes = static_cast<double>(a.dts ? *a.dts : *a.pts) * 300;
  }
  for (size_t k = 0; k < units.size(); ++k) {
    if (units[k].decodes) continue;
    if (k == 0) {
      check.problems.push_back("the first unit has no time stamp");
      return check;
    }
    units[k].decodes = *units[k - 1].decodes + units[k - 1].duration;
  }

  auto note = [&check](const std::string& text) {
    if (check.problems.size() < 10) check.problems.push_back(text);
  };
  // Late units: the packet with the unit's last byte against its decoding time
  // (a 90 kHz tick of slack for the stamps' rounding).
  size_t holder = 0;
  for (size_t k = 0; k < units.size(); ++k) {
    while (holder + 1 < arrivals.size() && arrivals[holder].esEnd < units[k].end) ++holder;
    if (arrivals.empty() || arrivals[holder].arrived <= *units[k].decodes + 300) continue;
    ++check.underflows;
    char text[160];
    std::snprintf(text, sizeof text, "stream 0x%02X unit %zu due at %.4f s is complete only at %.4f s", streamId, k,
                  *units[k].decodes / kTicksPerSecond, arrivals[holder].arrived / kTicksPerSecond);
    note(text);
  }
  // Fill after each packet, less the units decoded by its SCR (within a tick).
  size_t removed = 0;
  for (const Arrival& a : arrivals) {
    while (removed < units.size() && *units[removed].decodes <= a.enters + 300) ++removed;
    const size_t gone = removed == 0 ? 0 : units[removed - 1].end;
    const int64_t fill = static_cast<int64_t>(a.esEnd) - static_cast<int64_t>(std::min(gone, a.esEnd));
    check.peakBytes = std::max(check.peakBytes, fill);
    if (check.bufferBytes > 0 && fill > check.bufferBytes) {
      ++check.overflows;
      char text[160];
      std::snprintf(text, sizeof text, "stream 0x%02X holds %lld of %lld bytes at %.4f s", streamId,
                    static_cast<long long>(fill), static_cast<long long>(check.bufferBytes), a.enters / kTicksPerSecond);
      note(text);
    }
  }
  return check;
}

}  // namespace

std::vector<BufferCheck> checkDecoderBuffers(const std::vector<uint8_t>& file, const Stream& s) {
  std::vector<int> ids;
  for (const Pack& pack : s.packs)
    for (const Packet& p : pack.packets)
      if ((isVideo(p.streamId) || (p.streamId >= 0xC0 && p.streamId <= 0xDF)) &&
          std::find(ids.begin(), ids.end(), p.streamId) == ids.end())
        ids.push_back(p.streamId);
  std::vector<BufferCheck> checks;
  for (int id : ids) checks.push_back(checkStream(file, s, id));
  return checks;
}

}  // namespace muxtest
