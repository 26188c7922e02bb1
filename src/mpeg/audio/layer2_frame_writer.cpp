#include "mpeg/audio/layer2_frame_writer.h"

#include <cmath>

#include "mpeg/mux/bit_writer.h"
#include "platform/messages/engine_report.h"
#include "platform/messages/messages.h"

namespace tovik {

namespace {

// Table C.5's mapping of a scaled sample to its code. A quotient of exactly
// +1 would give the one code past the highest level, so codes are capped.
uint32_t QuantiseSample(double value, const QuantClass& q) {
  double x = q.a * value + q.b;
  const uint32_t half = 1u << (q.signBits - 1);
  uint32_t code;
  if (x >= 0.0) {
    code = static_cast<uint32_t>(x * half) | half;
  } else {
    x += 1.0;
    code = static_cast<uint32_t>(x * half);
  }
  const uint32_t highest = static_cast<uint32_t>(q.levels - 1);
  return code > highest ? highest : code;
}

void WriteHeader(BitWriter& writer, const Layer2Header& header) {
  writer.putBits(0xFFF, 12);
  writer.putBits(1, 1);  // MPEG-1
  writer.putBits(2, 2);  // Layer II
  writer.putBits(1, 1);  // no CRC
  writer.putBits(static_cast<uint32_t>(header.bitrateIndex), 4);
  writer.putBits(static_cast<uint32_t>(header.samplingFrequency), 2);
  writer.putBits(static_cast<uint32_t>(header.padding), 1);
  writer.putBits(0, 1);  // private
  writer.putBits(0, 2);  // stereo
  writer.putBits(0, 2);  // mode extension
  writer.putBits(0, 1);  // copyright
  writer.putBits(0, 1);  // copy
  writer.putBits(0, 2);  // no emphasis
}

}  // namespace

void WriteLayer2Frame(BitWriter& writer, const Layer2Header& header, const Layer2FrameContent& content,
                     int frameBits) {
  const AllocationTable& table = *content.table;
  const int limit = table.subbandLimit;
  const double startBits = writer.bitCount();
  WriteHeader(writer, header);

  for (int sb = 0; sb < limit; ++sb)
    for (int ch = 0; ch < kChannels; ++ch)
      writer.putBits(static_cast<uint32_t>(content.allocation[ch][sb]), table.allocBits[sb]);

  for (int sb = 0; sb < limit; ++sb)
    for (int ch = 0; ch < kChannels; ++ch)
      if (content.allocation[ch][sb] != 0) writer.putBits(static_cast<uint32_t>(content.scfsi[ch][sb]), 2);

  for (int sb = 0; sb < limit; ++sb)
    for (int ch = 0; ch < kChannels; ++ch) {
      if (content.allocation[ch][sb] == 0) continue;
      const int* scf[3] = {&content.scaleFactor[ch][0][sb], &content.scaleFactor[ch][1][sb],
                           &content.scaleFactor[ch][2][sb]};
      switch (content.scfsi[ch][sb]) {
        case 0:
          for (int part = 0; part < 3; ++part) writer.putBits(static_cast<uint32_t>(*scf[part]), 6);
          break;
        case 1:
        case 3:
          writer.putBits(static_cast<uint32_t>(*scf[0]), 6);
          writer.putBits(static_cast<uint32_t>(*scf[2]), 6);
          break;
        case 2:
          writer.putBits(static_cast<uint32_t>(*scf[0]), 6);
          break;
      }
    }

  for (int part = 0; part < kPartsPerFrame; ++part) {
    for (int granule = 0; granule < kSlotsPerPart / 3; ++granule) {
      for (int sb = 0; sb < limit; ++sb) {
        for (int ch = 0; ch < kChannels; ++ch) {
          const int code = content.allocation[ch][sb];
          if (code == 0) continue;
          const QuantClass& q = kQuantClasses[table.classOf[sb][code]];
          const double scale = 1.0 / kScaleFactors[content.scaleFactor[ch][part][sb]];
          uint32_t codes[3];
          for (int s = 0; s < 3; ++s) {
            const int slot = 3 * granule + s;
            double value = content.samples[ch][part][slot][sb] * scale;
            if (std::fabs(value) > 1.0) {
              MPEGEncReportInfo(FormatMessage("   Not scaled properly %d %d %d %d.", ch, part, slot, sb));
              value = value > 0 ? 1.0 : -1.0;
            }
            codes[s] = QuantiseSample(value, q);
          }
          if (q.grouped) {
            const uint32_t levels = static_cast<uint32_t>(q.levels);
            writer.putBits(codes[0] + levels * (codes[1] + levels * codes[2]), q.bits);
          } else {
            for (uint32_t c : codes) writer.putBits(c, q.bits);
          }
        }
      }
    }
  }

  int left = frameBits - static_cast<int>(writer.bitCount() - startBits);
  while (left > 0) {
    const int n = left > 32 ? 32 : left;
    writer.putBits(0, n);
    left -= n;
  }
}

}  // namespace tovik
