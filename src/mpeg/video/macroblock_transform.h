#pragma once
// Per-macroblock transform, quantisation and reconstruction through
// gVideo.kernels, and the set-up of the quantiser matrices.
#include <cstdint>

namespace tovik {

// Fills gVideo.intraMatrix, nonIntraMatrix and loadNonIntraMatrix from
// gVideo.params.nonIntraMatrixSet.
void SetupQuantiserMatrices();

// Source (curOrg) minus prediction (pred), forward DCT and quantisation at the
// record's nQuant into the macroblock's six blocks of gVideo.blocks. Returns
// the coded block pattern (block 0 in bit 5; all six bits for intra
// macroblocks). Reads the record's nType and nQuant; writes only the blocks.
int TransformQuantiseMacroblock(int mb);

// The coarsest coding there is, for a picture that fits no quantiser: the
// macroblock's blocks keep their intra DC level and nothing else. Returns the
// coded block pattern that is left (0 for a non-intra macroblock).
int DropResidual(int mb);

// Inverse quantisation, inverse DCT and addition of the prediction, clamped
// to 0..255, into gVideo.curRef. Blocks outside the record's
// nCodedBlockPattern (non-intra) take the prediction unchanged.
void ReconstructMacroblock(int mb);

// One block's error: source minus prediction as 16-bit values.
void BlockDifference(const uint8_t* source, const uint8_t* prediction, int stride, int16_t out[64]);
// One block's reconstruction: prediction plus residual, clamped, into dst.
void AddBlock(const int16_t residual[64], const uint8_t* prediction, uint8_t* dst, int stride);

}  // namespace tovik
