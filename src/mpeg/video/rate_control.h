#pragma once
// The VBV model (every output type: the SVCD vbv_delay and the VCD picture
// bounds come from it) and the VCD rate control: a two-level
// scheme in the manner of MPEG-2 Test Model 5 that sets a bit target per
// picture and a quantiser per macroblock, and stuffs pictures that come out
// too small.
#include <cstdint>

namespace tovik {

// Pictures, not events: each picture counts at most once in each.
struct VbvCounters {
  int underflows = 0;  // a picture not completely in the buffer at its decoding time
  int overflows = 0;   // vbv_delay beyond the buffer's time, or above 65535
};

// With video start: resets the model and, for VCD, the rate control.
void RateControlStart();
// VCD, at every I picture: the P and B pictures the GOP will hold.
void RateControlGopStart(int pPictures, int bPictures);
// VCD, before the picture header: the picture's target and macroblock activities.
void RateControlPictureStart();
// The VBV step, right after the picture start code; returns vbv_delay (0..65535).
int VbvPictureStep();
// The picture's reference quantiser (VCD); also the slice headers' quantiser.
int RateControlFirstQuantiser();
// Quantiser of macroblock j in raster order (VCD).
int RateControlMacroblockQuantiser(int j);
// What RateControlMacroblockQuantiser(j) gives when the picture's bits so far
// are on target: a guess made ahead of the slices, changing nothing.
int RateControlLikelyQuantiser(int j);
// After the last macroblock: VBV bookkeeping and, for VCD, stuffing and update.
void RateControlPictureEnd();

// Counted for VCD by the model above, for the other types by their rate control.
VbvCounters VbvViolations();
// Values a test may want to see.
double VbvMinBits();
double VbvMaxBits();
double RateControlRemainingBits();
int RateControlReaction();

}  // namespace tovik
