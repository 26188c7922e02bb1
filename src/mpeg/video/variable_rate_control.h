#pragma once
// Rate control of the variable-rate types (MPEG-1, MPEG-2, SVCD, DVD). Every
// macroblock is coded at quantiser 8 while the stream fits; where the
// decoder's buffer or the peak rate would not hold it, the picture gets a
// coarser quantiser, modulated per macroblock by its activity, just coarse
// enough. A picture that still comes out too large is coded again.
//
// The buffer model is the one the multiplexer can deliver: it fills at the
// video rate the multiplex carries and holds no more than that rate brings
// in the multiplexer's video start-up delay (nor more than the sequence
// header's buffer or the multiplexer's model of it). Every second of
// pictures stays within the maximum rate.

namespace tovik {

// With video start.
void VariableRateStart();
// After the picture header, before the first slice. `unitStartBits`: where
// the picture's unit (with its sequence and GOP headers) began.
void VariableRatePictureStart(double unitStartBits);
// The quantiser written in the slice headers.
int VariableRatePictureQuantiser();
// Quantiser of macroblock j in raster order.
int VariableRateMacroblockQuantiser(int j);
// For the macroblock just given its quantiser: its blocks keep only their
// intra DC levels (a picture that fits no quantiser, wholly or in part).
bool VariableRateDropsResidual();
// The very last resort for a P or B picture: a copy of its forward reference
// (the caller makes the prediction again, see PredictAsForwardCopy).
bool VariableRateCopiesReference();
// After the slices: true when the picture is too large and must be coded
// again from its first slice (the quantisers are then coarser).
bool VariableRateCodeAgain();
// After the picture's final coding.
void VariableRatePictureEnd();

// Pictures that did not fit the buffer even at the coarsest quantiser.
int VariableRateUnderflows();

// After VariableRateStart: the bits per second a second pass plans to spend.
double VariableRateSpendingRate();

}  // namespace tovik
