#pragma once
// Per-macroblock transform, quantisation and reconstruction, and the set-up
// of the quantiser matrices and transform tables.

namespace tovik {

// Fills gVideo.intraMatrix, nonIntraMatrix and loadNonIntraMatrix from
// gVideo.params.nonIntraMatrixSet.
void SetupQuantiserMatrices();

// Prepares the tables of gVideo.params.dctMethod / fastTransform.
void SetupTransforms();

// Source minus prediction, forward DCT and quantisation at the record's
// nQuant into the macroblock's six blocks of gVideo.blocks. Returns the coded
// block pattern (block 0 in bit 5; all six bits for intra macroblocks).
int TransformQuantiseMacroblock(int mb);

// Inverse quantisation, inverse DCT and addition of the prediction, clamped,
// into gVideo.curRef.
void ReconstructMacroblock(int mb);

}  // namespace tovik
