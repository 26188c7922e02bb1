/*
 * Codes every slice of the current picture, macroblock by macroblock, into a BitWriter.
 * CodePictureSlices walks the rows, each one slice, keeping the DC predictors, motion vector
 * predictors, quantiser and pending address increment in a SliceState that the slice header
 * resets. Each macroblock takes its quantiser from rate control and its levels from
 * QuantiseMacroblock, and may be skipped. Otherwise its address increment, type, vectors, pattern
 * and block codes gather in a WriterBits register. Block codes made ahead by QuantiseRowAhead are
 * copied where they still hold; the Write functions wrap the same helpers for tests.
 */
#include "mpeg/video/macroblock_coding.h"

#include <cstdio>
#include <cstdlib>

#include "mpeg/mux/bit_writer.h"
#include "mpeg/mux/unit_queue.h"
#include "mpeg/video/bit_accumulator.h"
#include "mpeg/video/coefficient_codes.h"
#include "mpeg/video/macroblock_transform.h"
#include "mpeg/video/prediction.h"
#include "mpeg/video/rate_control.h"
#include "mpeg/video/variable_rate_control.h"
#include "mpeg/video/video_state.h"
#include "mpeg/video/vlc_tables.h"
#include "platform/messages/engine_report.h"

namespace tovik {
namespace {

void Put(WriterBits& out, const VlcCode& code) { out.put(code.code, code.length); }

// Per-slice prediction state.
struct SliceState {
  // Intra DC predictors for luma, Cb and Cr; cleared at a slice start and after every non-intra
  // macroblock.
  int dc[3];
  int vectorPredictor[2][2][2];  // PMV: [forward, backward][first, second vector][h, v]
  int quant;
  // The address increment for the next coded macroblock: 1 at a slice start, plus one for each
  // macroblock skipped since.
  int pendingIncrement;
  // The intra, forward and backward bits of the last coded macroblock; -1 at a slice start so that
  // no B macroblock matches it and skips.
  int previousFlags;
  bool previousField;  // the previous coded macroblock had field prediction
};

void ResetDc(SliceState& s) { s.dc[0] = s.dc[1] = s.dc[2] = 0; }
void ResetVectors(SliceState& s) {
  for (auto& direction : s.vectorPredictor)
    for (auto& vector : direction) vector[0] = vector[1] = 0;
}

// Row 200 of an MPEG-2 picture over 2800 lines gives start code 0x101 + 72 and extension 1;
// otherwise the start code carries the row itself. The quantiser goes out halved in 5 bits.
void WriteSliceHeader(BitWriter& writer, int row, int quant) {
  writer.alignBits();
  if (gVideo.params.mpeg2 && gVideo.params.height > 2800) {
    writer.putBits(0x00000101 + (row & 127), 32);
    writer.putBits(row >> 7, 3);
  } else {
    writer.putBits(0x00000101 + row, 32);
  }
  writer.putBits(quant / 2, 5);
  writer.putBits(0, 1);  // extra_bit_slice
}

const VlcCode& MacroblockTypeCode(int type) {
  const VlcTables& vlc = Vlc();
  switch (gVideo.pictureType) {
    case kIPicture:
      return vlc.mbTypeI[type];
    case kPPicture:
      return vlc.mbTypeP[type];
    default:
      return vlc.mbTypeB[type];
  }
}

// Each escape stands for 33: an increment of 40 is one escape, then the code for 7, while 33
// itself takes its table code.
void PutAddressIncrement(WriterBits& out, int increment) {
  const VlcTables& vlc = Vlc();
  while (increment > 33) {
    Put(out, vlc.addressEscape);
    increment -= 33;
  }
  Put(out, vlc.addressIncrement[increment]);
}

// The difference wraps into -16f..16f-1. With fCode 2 (f = 2), 35 becomes -29; t = 30 gives motion
// code 15, then sign bit 1 and residual t & 1 = 0 in one bit.
void PutMotionDifference(WriterBits& out, int difference, int fCode) {
  const int r = fCode - 1;
  const int f = 1 << r;
  if (difference < -16 * f) difference += 32 * f;
  if (difference > 16 * f - 1) difference -= 32 * f;
  const int t = std::abs(difference) + f - 1;
  const int motionCode = t >> r;
  const VlcCode& code = Vlc().motionCode[motionCode];
  // Motion code 0 carries neither sign bit nor residual.
  if (motionCode == 0) {
    Put(out, code);
    return;
  }
  out.put((code.code << 1) | (difference < 0 ? 1u : 0u), code.length + 1);
  if (r > 0) out.put(t & (f - 1), r);
}

// A frame vector: both predictors of the direction take it.
void PutVector(WriterBits& out, SliceState& s, int direction, const int vector[2]) {
  // MPEG-1 has one f_code per direction, the horizontal one.
  const bool mpeg1 = !gVideo.params.mpeg2;
  // Both the first and second predictors take the vector, so a later field macroblock predicts
  // from it.
  for (int component = 0; component < 2; ++component) {
    const int fCode = gVideo.fCode[direction][mpeg1 ? kHorizontal : component];
    PutMotionDifference(out, vector[component] - s.vectorPredictor[direction][0][component], fCode);
    s.vectorPredictor[direction][0][component] = s.vectorPredictor[direction][1][component] = vector[component];
  }
}

// A field macroblock's two vectors of a direction, each after its field
// select: the vertical part, in field half lines, is coded against half its
// predictor, which then takes twice the vector (ISO/IEC 13818-2, 7.6.3.1).
void PutFieldVectors(WriterBits& out, SliceState& s, int direction, const _MB_INFO& info) {
  for (int field = 0; field < 2; ++field) {
    const int* vector = info.nMotionVector[direction][field];
    int* predictor = s.vectorPredictor[direction][field];
    out.put(uint32_t(info.nFieldSelect[direction][field]), 1);
    PutMotionDifference(out, vector[0] - predictor[0], gVideo.fCode[direction][kHorizontal]);
    PutMotionDifference(out, vector[1] - (predictor[1] >> 1), gVideo.fCode[direction][kVertical]);
    predictor[0] = vector[0];
    predictor[1] = 2 * vector[1];
  }
}

// Returns false so that a caller can return its result directly.
bool ReportAcRange(int run, int level) {
  char text[96];
  std::snprintf(text, sizeof text, "AC value out of range (run=%d, signed_level=%d)\n", run, level);
  MPEGEncReportError(text);
  return false;
}

// The predictor takes the new DC even when the difference cannot be coded.
bool PutIntraDc(WriterBits& out, int dc, bool mpeg1, int component, int* dcPredictor) {
  const int difference = dc - *dcPredictor;
  *dcPredictor = dc;
  if (!IntraDcInRange(difference, mpeg1)) {
    char text[64];
    std::snprintf(text, sizeof text, "DC value out of range (%d)\n", difference);
    MPEGEncReportError(text);
    return false;
  }
  const IntraDcCode code = CodeIntraDc(difference, component);
  out.put(code.bits, code.length);
  return true;
}

// A block coded here, from its levels.
bool PutBlock(WriterBits& out, const int16_t* block, bool intra, bool mpeg1, bool alternateScan, int component,
              int* dcPredictor) {
  if (intra && !PutIntraDc(out, block[0], mpeg1, component, dcPredictor)) return false;
  uint64_t words[kMaxBlockCodeWords];
  AcRangeError error;
  const int bits = CodeBlockCoefficients(block, intra, mpeg1, words, &error, alternateScan);
  // A negative bit count means an AC run and level outside the code; `error` holds them.
  if (bits < 0) return ReportAcRange(error.run, error.level);
  out.putString(words, bits);
  return true;
}

}  // namespace

void WriteAddressIncrement(BitWriter& writer, int increment) {
  WriterBits out(writer);
  PutAddressIncrement(out, increment);
}

void WriteMotionDifference(BitWriter& writer, int difference, int fCode) {
  WriterBits out(writer);
  PutMotionDifference(out, difference, fCode);
}

bool WriteBlock(BitWriter& writer, const int16_t* block, bool intra, bool mpeg1, int component,
                int* dcPredictor, bool alternateScan) {
  WriterBits out(writer);
  return PutBlock(out, block, intra, mpeg1, alternateScan, component, dcPredictor);
}

bool CodePictureSlices(BitWriter& writer, void (*rowWanted)(int row), void (*rowCoded)(int row)) {
  VideoState& v = gVideo;
  const bool vcd = v.params.vcd;
  const bool mpeg1 = !v.params.mpeg2;
  const int pictureType = v.pictureType;
  SliceState s{};
  // The picture's first quantiser, which the slice headers carry until a macroblock changes it.
  s.quant = vcd ? RateControlFirstQuantiser() : VariableRatePictureQuantiser();

  for (int row = 0; row < v.mbHeight; ++row) {
    rowWanted(row);
    for (int col = 0; col < v.mbWidth; ++col) {
      const int mb = row * v.mbWidth + col;
      _MB_INFO& info = v.mbInfo[mb];
      // Each row starts a new slice, which resets every predictor.
      if (col == 0) {
        WriteSliceHeader(writer, row, s.quant);
        ResetDc(s);
        ResetVectors(s);
        s.pendingIncrement = col + 1;
        s.previousFlags = -1;
        s.previousField = false;
      }
      info.nQuant = vcd ? RateControlMacroblockQuantiser(mb) : VariableRateMacroblockQuantiser(mb);
      const bool dropResidual = !vcd && VariableRateDropsResidual();
      // Without its residual an intra macroblock would still cost its DC
      // levels; in a P or B picture a copy of the reference costs nothing.
      if (dropResidual && pictureType != kIPicture && (info.nType & kMbIntra)) {
        // The macroblock becomes a forward copy, and its coefficients are made again for the new
        // prediction before quantisation reads them.
        PredictMacroblockAsForwardCopy(mb);
        TransformMacroblock(mb);
      }
      int type = info.nType & (kMbIntra | kMbForward | kMbBackward);
      const bool intra = type & kMbIntra;
      if (pictureType == kPPicture && !(type & (kMbForward | kMbIntra))) {
        // Forward prediction with the zero vector.
        info.nMotionVector[kForward][0][0] = info.nMotionVector[kForward][0][1] = 0;
      }
      int cbp = QuantiseMacroblock(mb);
      if (dropResidual) cbp = DropResidual(mb);
      info.nCodedBlockPattern = cbp;
      // The quantiser can only change with a coded macroblock; an uncoded one leaves s.quant as it
      // is.
      if (cbp != 0 && info.nQuant != s.quant) type |= kMbQuant;
      if (cbp != 0 && !intra) type |= kMbPattern;
      info.bSkipped = 0;

      const int* forward = info.nMotionVector[kForward][0];
      const int* backward = info.nMotionVector[kBackward][0];
      // The first and last macroblock of a slice are always coded, never skipped.
      if (cbp == 0 && col != 0 && col != v.mbWidth - 1) {
        bool skip = false;
        if (pictureType == kPPicture && !(type & kMbForward)) {
          // A skipped P macroblock clears the DC and vector predictors, as a coded one without
          // forward prediction would.
          ResetDc(s);
          ResetVectors(s);
          skip = true;
        } else if (pictureType == kBPicture && !intra && type == s.previousFlags &&
                   info.nMotionType == kMotionFrame && !s.previousField) {
          // A skipped macroblock repeats the previous one's frame prediction
          // from the predictors; after a field macroblock it is coded.
          skip = true;
          // The skip holds only if the vector equals its predictor, which a skipped macroblock
          // reuses.
          if ((type & kMbForward) && (forward[0] != s.vectorPredictor[kForward][0][0] ||
                                      forward[1] != s.vectorPredictor[kForward][0][1]))
            skip = false;
          if ((type & kMbBackward) && (backward[0] != s.vectorPredictor[kBackward][0][0] ||
                                       backward[1] != s.vectorPredictor[kBackward][0][1]))
            skip = false;
        }
        if (skip) {
          info.bSkipped = 1;
          info.nType = type;
          ++s.pendingIncrement;
          continue;
        }
      }

      if (pictureType == kPPicture && !intra && !(type & kMbForward)) {
        if (cbp == 0) type |= kMbForward;  // no code for "no motion, not coded"
      }
      // The macroblock's codes gather in a register; they reach the writer
      // before rate control next counts its bits.
      WriterBits out(writer);
      // Counts the skipped macroblocks before this one, so it must come before the type code.
      PutAddressIncrement(out, s.pendingIncrement);
      Put(out, MacroblockTypeCode(type));
      if (FieldToolsInUse()) {
        // frame_motion_type and dct_type, which progressive pictures leave out
        if (type & (kMbForward | kMbBackward)) out.put(uint32_t(info.nMotionType), 2);
        if (intra || (type & kMbPattern)) out.put(uint32_t(info.nDctType), 1);
      }
      if (type & kMbQuant) {
        out.put(info.nQuant / 2, 5);
        s.quant = info.nQuant;
      }
      const bool field = info.nMotionType == kMotionField;
      if (type & kMbForward) {
        if (field) PutFieldVectors(out, s, kForward, info);
        else PutVector(out, s, kForward, forward);
      }
      if (type & kMbBackward) {
        if (field) PutFieldVectors(out, s, kBackward, info);
        else PutVector(out, s, kBackward, backward);
      }
      if (type & kMbPattern) Put(out, Vlc().codedBlockPattern[cbp]);
      // Block data coded ahead is copied while it still holds: the levels
      // unchanged and, for intra DCs, the predictors it was coded against.
      const StoredLevels& stored = v.storedLevels[mb];
      // Non-intra codes hold as they are; intra codes hold only if they were made against the
      // current DC predictors, since their DCs are coded as differences.
      if (stored.codes && (!intra || (s.dc[0] == stored.dcFrom[0] && s.dc[1] == stored.dcFrom[1] &&
                                      s.dc[2] == stored.dcFrom[2]))) {
        out.putString(stored.codes, stored.codeBits);
        for (int c = 0; c < 3; ++c) s.dc[c] = stored.dcTo[c];
      } else {
        for (int b = 0; b < kBlocksPerMacroblock; ++b) {
          // Pattern bit 5 is block 0, so block b is tested with 32 >> b.
          if (!(cbp & (32 >> b))) continue;
          // Blocks 0-3 are luma (component 0), 4 is Cb and 5 is Cr.
          const int component = b < 4 ? 0 : b - 3;
          if (!PutBlock(out, MacroblockBlock(mb, b), intra, mpeg1, FieldToolsInUse(), component, &s.dc[component]))
            return false;
        }
      }
      s.pendingIncrement = 1;
      // Non-intra macroblocks clear the DC predictors, as QuantiseRowAhead assumes when it
      // predicts dcFrom.
      if (!intra) ResetDc(s);
      // Intra macroblocks, and P macroblocks without forward prediction, clear the vector
      // predictors.
      if (intra || (pictureType == kPPicture && !(type & kMbForward))) ResetVectors(s);
      info.nType = type;
      s.previousFlags = type & (kMbIntra | kMbForward | kMbBackward);
      // An intra macroblock never counts as field predicted, whatever its motion type.
      s.previousField = !intra && field;
    }
    // Only now are all of the row's macroblock records final.
    rowCoded(row);
  }
  return true;
}

}  // namespace tovik
