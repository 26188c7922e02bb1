#pragma once
// The measures of motion estimation on 16 x 16 luma blocks, in packed (SSE2)
// and portable forms with identical results. `cur` is the macroblock of the
// current picture, `ref` the reference at the integer part of the position,
// hx/hy the half-pel fractions (0 or 1); both planes share `stride`.
#include <cstdint>

namespace tovik {

// Sum of absolute differences. With a limit the sum is checked after each row
// and the partial sum is returned as soon as it exceeds the limit.
using SadFunction = int (*)(const uint8_t* cur, const uint8_t* ref, int stride, int limit);
// The same against the half-pel samples (a+b+1)>>1 and (a+b+c+d+2)>>2.
using HalfPelSadFunction = int (*)(const uint8_t* cur, const uint8_t* ref, int stride, int hx, int hy,
                                   int limit);
// Sum of squared differences against the half-pel prediction.
using SseFunction = int (*)(const uint8_t* cur, const uint8_t* ref, int stride, int hx, int hy);
// Sum of squared differences against (f + b + 1) >> 1 of two half-pel predictions.
using InterpolatedSseFunction = int (*)(const uint8_t* cur, const uint8_t* forward, int fhx, int fhy,
                                        const uint8_t* backward, int bhx, int bhy, int stride);
// Sum of squares less (sum)^2 / 256: 256 x the variance of the macroblock.
using ActivityFunction = int (*)(const uint8_t* cur, int stride);
// The exact SADs of the nine half-pel positions around the integer position
// `ref`: sads[3 * (dy + 1) + (dx + 1)] for the offset (dx, dy) in half-pels.
// Reads one row and column around the block, so the position must not lie
// on the picture's edge.
using NineHalfPelSadsFunction = void (*)(const uint8_t* cur, const uint8_t* ref, int stride, int sads[9]);

// The running best of an integer-pel search for the macroblock `cur` at
// (x, y), with its candidates in `source` (both with `stride`).
struct IntegerSearchState {
  const uint8_t* cur;
  const uint8_t* source;
  int stride;
  int x, y;
  int bestX, bestY, best;  // best holds the best SAD so far
};
// The acceptance rule: a smaller SAD, or an equal one strictly nearer to
// (x, y), becomes the best. True when the candidate matched exactly: the
// search ends there.
inline bool AcceptCandidate(IntegerSearchState& s, int t, int cx, int cy) {
  auto distance = [&](int px, int py) { return (px - s.x) * (px - s.x) + (py - s.y) * (py - s.y); };
  if (t < s.best || (t == s.best && distance(cx, cy) < distance(s.bestX, s.bestY))) {
    s.best = t;
    s.bestX = cx;
    s.bestY = cy;
  }
  return t == 0;
}
// Visits the candidates (fromX, cy), (fromX + step, cy), ... up to toX in
// order, each with the best SAD so far as its limit: a smaller SAD, or an
// equal one strictly nearer to (x, y), becomes the best. Returns true when a
// candidate matched exactly; the search ends there.
using CandidateRowFunction = bool (*)(IntegerSearchState& s, int cy, int fromX, int toX, int step);

struct MotionMeasures {
  SadFunction sad;
  CandidateRowFunction scanRow;
  HalfPelSadFunction halfPelSad;
  SseFunction sse;
  InterpolatedSseFunction interpolatedSse;
  ActivityFunction activity;
  NineHalfPelSadsFunction nineHalfPelSads;
};

// Every measure packed (variants 0 and 1).
extern const MotionMeasures kPackedMeasures;
// Packed SADs with portable SSE and activity (variant 3).
extern const MotionMeasures kVariant3Measures;
// Every measure as plain loops: the reference the packed ones are tested on.
extern const MotionMeasures kPortableMeasures;

// The row scan on 256-bit vectors (AVX2), eight neighbouring candidates at a
// time in long rows and two in short ones, with the choices of the others;
// only where HaveWideVectors().
bool ScanRowWide(IntegerSearchState& s, int cy, int fromX, int toX, int step);
bool HaveWideVectors();
// The row scan on 512-bit vectors (AVX-512 with byte permutes), eight
// candidates at a time, for steps 1 and 2; only where HaveVeryWideVectors().
bool ScanRowVeryWide(IntegerSearchState& s, int cy, int fromX, int toX, int step);
bool HaveVeryWideVectors();
// The nine half-pel SADs in one pass, one row per step (SSE2, in the packed
// measures), two rows per step on 256-bit vectors (AVX2) and four on 512-bit
// ones (only where HaveVeryWideVectors()).
void NineHalfPelSadsPacked(const uint8_t* cur, const uint8_t* ref, int stride, int sads[9]);
void NineHalfPelSadsWide(const uint8_t* cur, const uint8_t* ref, int stride, int sads[9]);
void NineHalfPelSadsVeryWide(const uint8_t* cur, const uint8_t* ref, int stride, int sads[9]);
// SSE, interpolated SSE and activity with two rows per 256-bit vector (AVX2),
// only where HaveWideVectors().
int SseWide(const uint8_t* cur, const uint8_t* ref, int stride, int hx, int hy);
int InterpolatedSseWide(const uint8_t* cur, const uint8_t* forward, int fhx, int fhy, const uint8_t* backward,
                        int bhx, int bhy, int stride);
int ActivityWide(const uint8_t* cur, int stride);
// SSE, interpolated SSE and activity with four rows per 512-bit vector
// (AVX-512), only where HaveVeryWideVectors().
int SseVeryWide(const uint8_t* cur, const uint8_t* ref, int stride, int hx, int hy);
int InterpolatedSseVeryWide(const uint8_t* cur, const uint8_t* forward, int fhx, int fhy, const uint8_t* backward,
                            int bhx, int bhy, int stride);
int ActivityVeryWide(const uint8_t* cur, int stride);

}  // namespace tovik
