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
  // A closed pair's ratio is set beyond the search's starting value, so the
  // search passes it over.
  constexpr double kSearchStart = 999999.0, kClosed = 1e300;
  double mnr[kSubbands][kChannels];
  for (int ch = 0; ch < kChannels; ++ch)
    for (int sb = 0; sb < kSubbands; ++sb) {
      allocation[ch][sb] = 0;
      mnr[sb][ch] = sb < table.subbandLimit ? Snr(table, sb, 0) - smr[ch][sb] : kClosed;
    }

  int spent = 0;
  for (;;) {
    double smallest = kSearchStart;
    int best = -1;
    const double* ratios = &mnr[0][0];
    for (int i = 0; i < table.subbandLimit * kChannels; ++i)
      if (ratios[i] < smallest) {
        smallest = ratios[i];
        best = i;
      }
    if (best < 0) break;
    const int bestSb = best / kChannels, bestCh = best % kChannels;

    const int code = allocation[bestCh][bestSb];
    int cost = SampleBits(table, bestSb, code + 1) - SampleBits(table, bestSb, code);
    if (code == 0) cost += 2 + 6 * ScaleFactorsSent(scfsi[bestCh][bestSb]);
    if (spent + cost > available) {
      mnr[bestSb][bestCh] = kClosed;
      continue;
    }
    spent += cost;
    allocation[bestCh][bestSb] = code + 1;
    mnr[bestSb][bestCh] = code + 1 == (1 << table.allocBits[bestSb]) - 1 ? kClosed
                                                                         : Snr(table, bestSb, code + 1) - smr[bestCh][bestSb];
  }
  return spent;
}

}  // namespace tovik
