#include "ps_walker.h"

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

}  // namespace muxtest
