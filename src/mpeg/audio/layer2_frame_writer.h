#pragma once
// Writes one Layer II frame: header, allocation codes, scfsi, scale factors
// and the quantised samples, then zero bits up to the frame's size.
#include "mpeg/audio/layer2_tables.h"

class BitWriter;

namespace tovik {

struct Layer2Header {
  int bitrateIndex = 0;
  int samplingFrequency = 0;  // the header code: 0 44.1 kHz, 1 48 kHz, 2 32 kHz
  int padding = 0;
};

struct Layer2FrameContent {
  const AllocationTable* table = nullptr;
  int allocation[kChannels][kSubbands];
  int scfsi[kChannels][kSubbands];
  int scaleFactor[kChannels][kPartsPerFrame][kSubbands];
  double (*samples)[kPartsPerFrame][kSlotsPerPart][kSubbands] = nullptr;  // [channel]
};

// Writes the frame into `writer`, `frameBits` long in all. A sample larger
// than its scale factor is reported and clipped.
void WriteLayer2Frame(BitWriter& writer, const Layer2Header& header, const Layer2FrameContent& content,
                     int frameBits);

}  // namespace tovik
