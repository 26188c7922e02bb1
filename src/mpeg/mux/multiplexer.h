#pragma once
// The multiplex scheduler: interleaves the video and audio elementary streams
// from the two BitWriters into one program file, one sector-sized pack at a
// time, keeping the SCR, modelling the decoder buffers, adding the start-up
// delays to the time stamps and counting late stamps.
//
// Per volume: startVolume(config), run() after every source frame, finish()
// at the end. finish() expects the encoders to have ended their streams (last
// picture, sequence end code, last audio frame queued and the writers
// flushed); every byte left in the writers then goes into the file.
#include <cstdint>
#include <string>

class BitWriter;

namespace tovik::mux {

struct MuxConfig {
  int outputType = 1;  // 0 MPEG-1, 1 VCD, 2 MPEG-2, 3 SVCD, 4 DVD
  std::string programPath;
  BitWriter* videoWriter = nullptr;
  BitWriter* audioWriter = nullptr;
  double videoBitRate = 1150000.0;  // bit/s
  int audioBitRateKbps = 224;
  double muxMarginPercent = 0.0;
  // The SVCD scan step spans the I pictures within about seven seconds.
  double frameRate = 25.0;
  int gopLength = 15;
  bool pulldown = false;

  // Per output type; defaultMuxConfig fills them.
  int sectorSize = 2324;
  int videoBufferKiB = 46;
  int audioBufferKiB = 4;
  int sectorsBeforeFirstPack = 0;
  int videoStartupDelayMs = 180;
  int audioStartupDelayMs = 180;
  bool variableRateTiming = true;
  bool iPictureStartsPacket = false;
  bool audioTrailingZeros = false;
};

// The settings of an output type, with its usual mux rate margin.
MuxConfig defaultMuxConfig(int outputType);

// Empties both unit queues and forgets the previous volume.
void startVolume(const MuxConfig& config);
// Writes the packs that can safely be written now. The program file is
// created when both streams have their first unit. False once the volume failed.
bool run();
// Writes everything that is left and closes the volume; false when the volume
// failed (the part written so far is closed).
bool finish();

// Bytes appended to the current volume's program file.
uint64_t programFileBytes();

struct MuxStatistics {
  int packs = 0;
  int videoSectors = 0;
  int audioSectors = 0;
  int paddingSectors = 0;
  int videoUnderflows = 0;
  int audioUnderflows = 0;
  int iPictureRecords = 0;
  uint32_t muxRate = 0;  // units of 50 bytes/s
  int videoPayload = 0;
  int audioPayload = 0;
};
MuxStatistics muxStatistics();

}  // namespace tovik::mux
