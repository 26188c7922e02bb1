#pragma once
// Per-macroblock transform, quantisation and reconstruction through
// gVideo.kernels, and the set-up of the quantiser matrices.
#include <cstdint>

namespace tovik {

// Fills gVideo.intraMatrix, nonIntraMatrix and loadNonIntraMatrix from
// gVideo.params.nonIntraMatrixSet.
void SetupQuantiserMatrices();

// Source (curOrg) minus prediction (pred) and forward DCT of the macroblock's
// six blocks into gVideo.coefficients. The coefficients do not depend on the
// quantiser, so a picture's are made ahead, by rows on every thread, and
// made again only where a macroblock's prediction changes. DCT method 2
// stores nothing: its quantisation transforms as well.
void TransformMacroblock(int mb);
// Quantisation of the macroblock's coefficients (method 2: difference,
// transform and quantisation) at the record's nQuant into its six blocks of
// gVideo.blocks. Returns the coded block pattern (block 0 in bit 5; all six
// bits for intra macroblocks). Reads the record's nType and nQuant; writes
// only the blocks and gVideo.storedLevels. Levels already made from the
// same coefficients at the same quantiser (QuantiseRowAhead, or a picture
// coded again) are used as they are.
int QuantiseMacroblock(int mb);
// Quantises one row of macroblocks ahead of the slices, each at the
// quantiser they will most likely choose for it, and makes the coded blocks'
// coefficient codes (gVideo.codeWords), which the slices then only copy.
// quantiserOf runs on any thread.
void QuantiseRowAhead(int row, int (*quantiserOf)(int mb));
// TransformMacroblock over one row of macroblocks, and over the picture.
void TransformRow(int row);
void TransformPicture();

// The coarsest coding there is, for a picture that fits no quantiser: the
// macroblock's blocks keep their intra DC level and nothing else. Returns the
// coded block pattern that is left (0 for a non-intra macroblock).
int DropResidual(int mb);

// Inverse quantisation, inverse DCT and addition of the prediction, clamped
// to 0..255, into gVideo.curRef. Blocks outside the record's
// nCodedBlockPattern (non-intra) take the prediction unchanged. Nothing in
// the picture's own coding reads curRef, so this runs once its final coding
// is done.
void ReconstructMacroblock(int mb);
// ReconstructMacroblock over one row of macroblocks.
void ReconstructRow(int row);

// One block's error: source minus prediction as 16-bit values.
void BlockDifference(const uint8_t* source, const uint8_t* prediction, int stride, int16_t out[64]);
// The forms of the kernel table's macroblock addition: 128-bit vectors, one
// block row per step (SSE2), and 512-bit vectors, two luma rows or four
// chroma rows per step (AVX-512, only where HaveVeryWideVectors()).
void AddMacroblockPacked(const int16_t* const residual[6], const uint8_t* const prediction[3], uint8_t* const dst[3],
                         int stride);
void AddMacroblockVeryWide(const int16_t* const residual[6], const uint8_t* const prediction[3],
                           uint8_t* const dst[3], int stride);

}  // namespace tovik
