#pragma once
// The iterative Layer II bit allocation: bits go, one quantiser step at a
// time, to the subband and channel with the worst mask-to-noise ratio.
#include "mpeg/audio/layer2_tables.h"

namespace tovik {

// Bits the allocation codes of a frame take (both channels).
int AllocationCodeBits(const AllocationTable& table);

// Chooses an allocation code per channel and subband below the table's limit
// for the bits left after the header and the allocation codes (`available`),
// given each pair's SMR in dB and scfsi. Returns the bits spent on scale
// factor selection, scale factors and samples; codes above the limit are 0.
int AllocateBits(const AllocationTable& table, const double smr[kChannels][kSubbands],
                 const int scfsi[kChannels][kSubbands], int available, int allocation[kChannels][kSubbands]);

}  // namespace tovik
