#include "mpeg/mux/program_stream.h"

#include <cstring>

#include "mpeg/mux/bit_writer.h"

namespace tovik {

namespace {

constexpr int kMaxStuffingAsHeader = 6;  // a shortfall of 7 or more gets its own padding packet

void writeStartCode(uint8_t* out, int code) {
  out[0] = 0x00;
  out[1] = 0x00;
  out[2] = 0x01;
  out[3] = static_cast<uint8_t>(code);
}

void writeLength(uint8_t* out, int length) {
  out[0] = static_cast<uint8_t>(length >> 8);
  out[1] = static_cast<uint8_t>(length);
}

// The 22-bit rate with markers around it, as MPEG-1 pack headers and all system headers carry it.
void writeMarkedRate(uint8_t* out, uint32_t rate) {
  out[0] = static_cast<uint8_t>(0x80 | (rate >> 15));
  out[1] = static_cast<uint8_t>(rate >> 7);
  out[2] = static_cast<uint8_t>((rate << 1) | 1);
}

uint64_t base33(ClockValue clock) {
  return (static_cast<uint64_t>(clock.base32 & 1) << 32) | clock.base;
}

// Writes a padding packet of exactly `total` bytes (total >= 6).
int writePaddingPacket(uint8_t* out, int total, bool mpeg2System) {
  writeStartCode(out, kPaddingStreamId);
  writeLength(out + 4, total - 6);
  uint8_t* body = out + 6;
  int fillBytes = total - 6;
  if (!mpeg2System && fillBytes > 0) {
    *body++ = 0x0F;
    --fillBytes;
  }
  std::memset(body, 0xFF, static_cast<size_t>(fillBytes));
  return total;
}

int fixedHeaderBytes(bool mpeg2System) { return mpeg2System ? 16 : 12; }

// 0xFF bytes an MPEG-1 packet header needs for the fields it leaves out.
int mpeg1FieldStuffing(const PacketRequest& r, bool video) {
  int stuffing = r.withBufferField ? 0 : 2;
  if (r.stampFlags == 0) stuffing += video ? 9 : 4;
  if (r.stampFlags == 1 && video) stuffing += 5;
  return stuffing;
}

constexpr int kMpeg1MaxStuffing = 16;

// PES header of an MPEG-2 packet after the length field; always 13 (video) or
// 8 (audio) bytes plus the stuffing, whatever the stamps and buffer field.
int writeMpeg2PesHeader(uint8_t* out, const PacketRequest& r, int stuffing, bool video) {
  uint8_t* p = out;
  *p++ = r.originalOrCopy ? 0x81 : 0x80;
  *p++ = static_cast<uint8_t>((r.stampFlags << 6) | (r.withBufferField ? 1 : 0));
  *p++ = static_cast<uint8_t>(stuffing + (video ? 13 : 8));
  int padding = stuffing;
  if (r.stampFlags == 2) {
    writeTimeStamp(p, 2, r.pts);
    p += 5;
    if (video) padding += 5;
  } else if (r.stampFlags == 3) {
    writeTimeStamp(p, 3, r.pts);
    writeTimeStamp(p + 5, 1, r.dts);
    p += 10;
  } else {
    padding += video ? 10 : 5;
  }
  if (r.withBufferField) {
    *p++ = 0x1E;  // P-STD buffer flag only
    *p++ = static_cast<uint8_t>(0x40 | (r.bufferScale << 5) | ((r.bufferSize >> 8) & 0x1F));
    *p++ = static_cast<uint8_t>(r.bufferSize);
  } else {
    padding += 3;
  }
  std::memset(p, 0xFF, static_cast<size_t>(padding));
  return static_cast<int>(p - out) + padding;
}

int writeMpeg1PesHeader(uint8_t* out, const PacketRequest& r, int stuffing, bool video) {
  const int padding = stuffing + mpeg1FieldStuffing(r, video);
  uint8_t* p = out;
  std::memset(p, 0xFF, static_cast<size_t>(padding));
  p += padding;
  if (r.withBufferField) {
    *p++ = static_cast<uint8_t>(0x40 | (r.bufferScale << 5) | ((r.bufferSize >> 8) & 0x1F));
    *p++ = static_cast<uint8_t>(r.bufferSize);
  }
  if (r.stampFlags == 0) {
    *p++ = 0x0F;
  } else if (r.stampFlags == 1) {
    writeTimeStamp(p, 2, r.pts);
    p += 5;
  } else {
    writeTimeStamp(p, 3, r.pts);
    writeTimeStamp(p + 5, 1, r.dts);
    p += 10;
  }
  return static_cast<int>(p - out);
}

}  // namespace

void writeTimeStamp(uint8_t* out, int prefix, ClockValue clock) {
  const uint64_t b = base33(clock);
  out[0] = static_cast<uint8_t>((prefix << 4) | (((b >> 30) & 7) << 1) | 1);
  out[1] = static_cast<uint8_t>(b >> 22);
  out[2] = static_cast<uint8_t>((((b >> 15) & 0x7F) << 1) | 1);
  out[3] = static_cast<uint8_t>(b >> 7);
  out[4] = static_cast<uint8_t>(((b & 0x7F) << 1) | 1);
}

int buildPackHeader(uint8_t* out, ClockValue clock, uint32_t muxRate, bool mpeg2System) {
  writeStartCode(out, 0xBA);
  if (!mpeg2System) {
    writeTimeStamp(out + 4, 2, clock);
    writeMarkedRate(out + 9, muxRate);
    return kPackHeaderBytesMpeg1;
  }
  const uint64_t b = base33(clock);
  const uint32_t ext = static_cast<uint32_t>(clock.extension);
  out[4] = static_cast<uint8_t>(0x44 | (((b >> 30) & 7) << 3) | ((b >> 28) & 3));
  out[5] = static_cast<uint8_t>(b >> 20);
  out[6] = static_cast<uint8_t>(0x04 | (((b >> 15) & 0x1F) << 3) | ((b >> 13) & 3));
  out[7] = static_cast<uint8_t>(b >> 5);
  out[8] = static_cast<uint8_t>(0x04 | ((b & 0x1F) << 3) | ((ext >> 7) & 3));
  out[9] = static_cast<uint8_t>(((ext & 0x7F) << 1) | 1);
  out[10] = static_cast<uint8_t>(muxRate >> 14);
  out[11] = static_cast<uint8_t>(muxRate >> 6);
  out[12] = static_cast<uint8_t>((muxRate << 2) | 3);
  out[13] = 0xF8;  // reserved bits, no pack stuffing
  return kPackHeaderBytesMpeg2;
}

int buildSystemHeader(uint8_t* out, uint32_t muxRate, const SystemHeaderFields& f) {
  const bool withVideo = (f.kind & kSystemHeaderVideo) != 0;
  const bool withAudio = (f.kind & kSystemHeaderAudio) != 0;
  const int entries = (withVideo ? 1 : 0) + (withAudio ? 1 : 0);
  writeStartCode(out, 0xBB);
  writeLength(out + 4, 6 + 3 * entries);
  writeMarkedRate(out + 6, muxRate);
  out[9] = static_cast<uint8_t>(((withAudio ? 1 : 0) << 2) | (f.constrained ? 1 : 0));
  out[10] = static_cast<uint8_t>(((f.audioLock ? 1 : 0) << 7) | ((f.videoLock ? 1 : 0) << 6) | 0x20 |
                                 (withVideo ? 1 : 0));
  out[11] = f.mpeg2System ? 0x7F : 0xFF;
  uint8_t* p = out + 12;
  if (withVideo) {
    *p++ = kVideoStreamId;
    *p++ = static_cast<uint8_t>(0xC0 | (1 << 5) | (f.videoBufferKiB >> 8));
    *p++ = static_cast<uint8_t>(f.videoBufferKiB);
  }
  if (withAudio) {
    *p++ = kAudioStreamId;
    *p++ = static_cast<uint8_t>(0xC0 | (f.audioBufferUnits >> 8));
    *p++ = static_cast<uint8_t>(f.audioBufferUnits);
  }
  return static_cast<int>(p - out);
}

void buildPacket(SectorBuffer& sector, const uint8_t* packHeader, int packHeaderLength,
                 const uint8_t* systemHeader, int systemHeaderLength, const PacketRequest& r) {
  uint8_t* p = sector.data;
  if (packHeader != nullptr) {
    std::memcpy(p, packHeader, static_cast<size_t>(packHeaderLength));
    p += packHeaderLength;
  }
  if (systemHeader != nullptr) {
    std::memcpy(p, systemHeader, static_cast<size_t>(systemHeaderLength));
    p += systemHeaderLength;
  }
  sector.payloadBytes = 0;

  const int audioShortening = 5;
  if (r.streamId == kPaddingStreamId) {
    int length = r.size + fixedHeaderBytes(r.mpeg2System);
    if (r.systemHeaderKind == kSystemHeaderAudio) length -= audioShortening;
    p += writePaddingPacket(p, length + 6, r.mpeg2System);
  } else {
    const bool video = r.streamId != kAudioStreamId;
    // The data goes behind a header whose length depends on the shortfall,
    // so take it into the tail of the sector buffer first.
    int wanted = r.dataBytes;
    const int plannedShortfall = r.size - wanted;
    if (!r.mpeg2System && plannedShortfall > 0 && plannedShortfall <= kMaxStuffingAsHeader &&
        mpeg1FieldStuffing(r, video) + plannedShortfall > kMpeg1MaxStuffing) {
      // MPEG-1 allows 16 stuffing bytes: leave room for a padding packet instead.
      wanted = r.size - (kMaxStuffingAsHeader + 1);
    }
    uint8_t data[4096];
    const int taken = r.source != nullptr && wanted > 0 ? r.source->takeBytes(data, wanted) : 0;
    const int shortfall = r.size - taken;
    const int stuffing = shortfall <= kMaxStuffingAsHeader ? shortfall : 0;

    int length = taken + stuffing + fixedHeaderBytes(r.mpeg2System);
    if (!video) length -= audioShortening;
    writeStartCode(p, r.streamId);
    writeLength(p + 4, length);
    p += 6;
    p += r.mpeg2System ? writeMpeg2PesHeader(p, r, stuffing, video) : writeMpeg1PesHeader(p, r, stuffing, video);
    std::memcpy(p, data, static_cast<size_t>(taken));
    p += taken;
    if (shortfall > kMaxStuffingAsHeader) p += writePaddingPacket(p, shortfall, r.mpeg2System);
    sector.payloadBytes = taken;
  }
  std::memset(p, 0, static_cast<size_t>(r.trailingZeros));
  p += r.trailingZeros;
  sector.length = static_cast<int>(p - sector.data);
}

int buildNavigationPack(uint8_t* out, ClockValue clock, uint32_t muxRate) {
  std::memset(out, 0, kNavigationPackBytes);
  int at = buildPackHeader(out, clock, muxRate, true);
  static constexpr uint8_t kStreamEntries[12] = {
      0xB9, 0xE0, 0xE8,  // all video streams, 232 KiB
      0xB8, 0xC0, 0x20,  // all audio streams, 32 x 128 bytes
      0xBD, 0xE0, 0x3A,  // private stream 1, 58 KiB
      0xBF, 0xE0, 0x02,  // private stream 2, 2 KiB
  };
  uint8_t* h = out + at;
  writeStartCode(h, 0xBB);
  writeLength(h + 4, 18);
  writeMarkedRate(h + 6, muxRate);
  h[9] = 0x04;   // audio bound 1, not fixed, not constrained
  h[10] = 0xE1;  // both locks, marker, video bound 1
  h[11] = 0x7F;
  std::memcpy(h + 12, kStreamEntries, sizeof kStreamEntries);
  at += 24;
  // PCI then DSI; the first data byte is the substream number, the rest is left for authoring.
  writeStartCode(out + at, kPrivateStream2Id);
  writeLength(out + at + 4, 980);
  out[at + 6] = 0x00;
  at += 986;
  writeStartCode(out + at, kPrivateStream2Id);
  writeLength(out + at + 4, 1018);
  out[at + 6] = 0x01;
  at += 1024;
  return at;
}

int buildClosingSector(uint8_t* out, bool fullSector, ClockValue clock, uint32_t muxRate, bool mpeg2System,
                       int videoPayload) {
  int at = 0;
  if (fullSector) {
    at = buildPackHeader(out, clock, muxRate, mpeg2System);
    at += writePaddingPacket(out + at, videoPayload + (mpeg2System ? 12 : 8) + 6, mpeg2System);
  }
  writeStartCode(out + at, 0xB9);
  return at + 4;
}

}  // namespace tovik
