#pragma once
// Every byte the multiplexer writes: pack headers, system headers, PES packets
// with their stuffing and padding, the DVD navigation pack and the closing
// sector, for MPEG-1 system streams and MPEG-2 program streams. Each builder
// fills exactly one sector; which pack comes next is the scheduler's business.
#include <cstdint>

#include "mpeg/mux/clock_value.h"

class BitWriter;

struct SectorBuffer {
  uint8_t data[4096];
  int length = 0;        // bytes built
  int payloadBytes = 0;  // elementary-stream bytes the last packet carries
};

namespace tovik {

constexpr int kVideoStreamId = 0xE0;
constexpr int kAudioStreamId = 0xC0;
constexpr int kPaddingStreamId = 0xBE;
constexpr int kPrivateStream2Id = 0xBF;

// Which entries a system header lists.
constexpr int kSystemHeaderVideo = 1;
constexpr int kSystemHeaderAudio = 2;
constexpr int kSystemHeaderBoth = 3;

constexpr int kPackHeaderBytesMpeg1 = 12;
constexpr int kPackHeaderBytesMpeg2 = 14;
constexpr int kNavigationPackBytes = 2048;

// 5-byte PTS/DTS field (also the MPEG-1 SCR): prefix 2 PTS alone, 3 PTS with DTS, 1 that DTS.
void writeTimeStamp(uint8_t* out, int prefix, ClockValue clock);

// Returns 12 (MPEG-1) or 14 (MPEG-2). muxRate is in units of 50 bytes/s.
int buildPackHeader(uint8_t* out, ClockValue clock, uint32_t muxRate, bool mpeg2System);

struct SystemHeaderFields {
  bool mpeg2System = false;
  bool constrained = false;  // CSPS flag
  bool audioLock = false;
  bool videoLock = false;
  int kind = kSystemHeaderBoth;
  int videoBufferKiB = 46;
  int audioBufferUnits = 32;  // of 128 bytes
};

// Returns 18 for both entries, 15 for one.
int buildSystemHeader(uint8_t* out, uint32_t muxRate, const SystemHeaderFields& fields);

struct PacketRequest {
  bool mpeg2System = false;
  bool originalOrCopy = false;  // SVCD marks its PES packets as originals
  int streamId = kVideoStreamId;
  // Room for elementary-stream data, and how much of it to take from `source`.
  int size = 0;
  int dataBytes = 0;
  BitWriter* source = nullptr;
  bool withBufferField = false;
  int bufferScale = 0;
  int bufferSize = 0;
  // MPEG-2: 3 PTS and DTS, 2 PTS, 0 none. MPEG-1: 2 PTS and DTS, 1 PTS, 0 none.
  int stampFlags = 0;
  ClockValue pts;
  ClockValue dts;
  int systemHeaderKind = 0;  // for padding packs that share their sector with a system header
  int trailingZeros = 0;
};

// Builds one sector: the headers given (may be null), then a data packet, or
// a padding packet for stream id 0xBE. A shortfall of the source becomes
// header stuffing (under 7 bytes) or a padding packet, so the sector length
// never depends on how many bytes the writer held.
void buildPacket(SectorBuffer& sector, const uint8_t* packHeader, int packHeaderLength,
                 const uint8_t* systemHeader, int systemHeaderLength, const PacketRequest& request);

// A DVD navigation pack: pack header, the DVD system header, and empty PCI and
// DSI private-stream-2 packets that authoring tools fill in. Returns 2,048.
int buildNavigationPack(uint8_t* out, ClockValue clock, uint32_t muxRate);

// The sector that ends a VCD, SVCD or DVD volume (pack header, padding packet,
// end code: exactly one sector), or only the end code for MPEG-1 and MPEG-2.
int buildClosingSector(uint8_t* out, bool fullSector, ClockValue clock, uint32_t muxRate,
                       bool mpeg2System, int videoPayload);

}  // namespace tovik
