#include "mpeg/audio/bit_allocation.h"

#include "mpeg/audio/scale_factors.h"

namespace tovik {

namespace {

// Bits the 36 samples of one subband take with a given code.
int SampleBits(const AllocationTable& table, int sb, int code) {
  if (code == 0) return 0;
  const QuantClass& q = kQuantClasses[table.classOf[sb][code]];
  return kSlotsPerPart * (q.grouped ? 1 : 3) * q.bits;
}

double Snr(const AllocationTable& table, int sb, int code) {
  return code == 0 ? kClassSnr[0] : kClassSnr[table.classOf[sb][code] + 1];
}

}  // namespace

int AllocationCodeBits(const AllocationTable& table) {
  int bits = 0;
  for (int sb = 0; sb < table.subbandLimit; ++sb) bits += kChannels * table.allocBits[sb];
  return bits;
}

int AllocateBits(const AllocationTable& table, const double smr[kChannels][kSubbands],
                 const int scfsi[kChannels][kSubbands], int available, int allocation[kChannels][kSubbands]) {
  double mnr[kChannels][kSubbands];
  bool closed[kChannels][kSubbands];
  for (int ch = 0; ch < kChannels; ++ch)
    for (int sb = 0; sb < kSubbands; ++sb) {
      allocation[ch][sb] = 0;
      mnr[ch][sb] = Snr(table, sb, 0) - smr[ch][sb];
      closed[ch][sb] = sb >= table.subbandLimit;
    }

  int spent = 0;
  for (;;) {
    double smallest = 999999.0;
    int bestSb = -1, bestCh = -1;
    for (int sb = 0; sb < table.subbandLimit; ++sb)
      for (int ch = 0; ch < kChannels; ++ch)
        if (!closed[ch][sb] && mnr[ch][sb] < smallest) {
          smallest = mnr[ch][sb];
          bestSb = sb;
          bestCh = ch;
        }
    if (bestSb < 0) break;

    const int code = allocation[bestCh][bestSb];
    int cost = SampleBits(table, bestSb, code + 1) - SampleBits(table, bestSb, code);
    if (code == 0) cost += 2 + 6 * ScaleFactorsSent(scfsi[bestCh][bestSb]);
    if (spent + cost > available) {
      closed[bestCh][bestSb] = true;
      continue;
    }
    spent += cost;
    allocation[bestCh][bestSb] = code + 1;
    mnr[bestCh][bestSb] = Snr(table, bestSb, code + 1) - smr[bestCh][bestSb];
    if (code + 1 == (1 << table.allocBits[bestSb]) - 1) closed[bestCh][bestSb] = true;
  }
  return spent;
}

}  // namespace tovik
