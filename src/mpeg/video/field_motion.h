#pragma once
// Field prediction in the frame pictures of interlaced MPEG-2: each field of
// a macroblock (16 x 8 luma, 8 x 4 chroma) predicted from either field of
// the reference with a vector of its own, the vertical part in half lines
// of the field (ISO/IEC 13818-2, 7.6.3 and 7.6.4).
#include <cstdint>

#include "mpeg/video/macroblock.h"

namespace tovik {

// One field's vector: the reference field (0 top, 1 bottom) and the vector
// in half-pels, relative to the field block's own position.
struct FieldVector {
  int select;
  int vector[2];
};

// The best vector for field `field` of the macroblock at luma (x, y) of the
// current source `cur` (its top-left luma sample, rows `width` apart) in the
// reconstructed reference luma `ref` (width x height): full-pel positions
// of both reference fields near the frame vector `frameVector` (half-pels),
// then the half-pel steps around the best; the smallest SAD wins, the first
// one visited on a tie. *sad receives its SAD.
FieldVector SearchFieldVector(const uint8_t* cur, const uint8_t* ref, int width, int height, int x, int y, int field,
                              const int frameVector[2], int* sad);

// The prediction of one field of one component of the macroblock at luma
// (x, y): `fieldPlane` is the reference plane's field (its first line that
// field's), `planeStride` the plane's stride, `vector` in the component's
// half-pels (chroma: the luma vector halved toward zero). `dst` receives
// size x lines samples, rows `dstStride` apart.
void PredictFieldBlock(uint8_t* dst, int dstStride, const uint8_t* fieldPlane, int planeStride, int component,
                       int x, int y, const int vector[2]);

// Fills the current prediction of the field-predicted macroblock `info` at
// luma (x, y) of planes `pred` (luma stride `stride`) from the references.
void PredictFieldMacroblock(uint8_t* const pred[3], const uint8_t* const forwardRef[3],
                            const uint8_t* const backwardRef[3], int stride, int x, int y, const _MB_INFO& info);

}  // namespace tovik
