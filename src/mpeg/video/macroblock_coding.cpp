#include "mpeg/video/macroblock_coding.h"

#include <bit>
#include <cstdio>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mpeg/mux/bit_writer.h"
#include "mpeg/mux/unit_queue.h"
#include "mpeg/video/macroblock_transform.h"
#include "mpeg/video/prediction.h"
#include "mpeg/video/rate_control.h"
#include "mpeg/video/stream_headers.h"
#include "mpeg/video/variable_rate_control.h"
#include "mpeg/video/video_state.h"
#include "mpeg/video/vlc_tables.h"
#include "platform/messages/engine_report.h"

namespace tovik {
namespace {

// kZigZagPosition[raster index] = position in the zig-zag scan.
struct ZigZagPositions {
  int8_t at[64];
  constexpr ZigZagPositions() : at() {
    for (int i = 0; i < 64; ++i) at[kZigZag[i]] = static_cast<int8_t>(i);
  }
  int operator[](int raster) const { return at[raster]; }
};
constexpr ZigZagPositions kZigZagPosition;

void Put(BitWriter& writer, const VlcCode& code) { writer.putBits(code.code, code.length); }

// Per-slice prediction state.
struct SliceState {
  int dc[3];
  int vectorPredictor[2][2];  // [forward, backward][h, v]
  int quant;
  int pendingIncrement;
  int previousFlags;
};

void ResetDc(SliceState& s) { s.dc[0] = s.dc[1] = s.dc[2] = 0; }
void ResetVectors(SliceState& s) {
  s.vectorPredictor[0][0] = s.vectorPredictor[0][1] = 0;
  s.vectorPredictor[1][0] = s.vectorPredictor[1][1] = 0;
}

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

void WriteVector(BitWriter& writer, SliceState& s, int direction, const int vector[2]) {
  // MPEG-1 has one f_code per direction, the horizontal one.
  const bool mpeg1 = !gVideo.params.mpeg2;
  for (int component = 0; component < 2; ++component) {
    const int fCode = gVideo.fCode[direction][mpeg1 ? kHorizontal : component];
    WriteMotionDifference(writer, vector[component] - s.vectorPredictor[direction][component], fCode);
    s.vectorPredictor[direction][component] = vector[component];
  }
}

bool ReportAcRange(int run, int level) {
  char text[96];
  std::snprintf(text, sizeof text, "AC value out of range (run=%d, signed_level=%d)\n", run, level);
  MPEGEncReportError(text);
  return false;
}

// Gathers a block's codes into whole 32-bit words before they go to the
// writer, which keeps its state in memory.
class BlockBits {
 public:
  explicit BlockBits(BitWriter& writer) : writer_(writer) {}
  ~BlockBits() {
    if (count_) writer_.putBits(static_cast<uint32_t>(bits_), count_);
  }
  // value holds exactly `length` (at most 32) bits.
  void put(uint32_t value, int length) {
    bits_ = (bits_ << length) | value;
    count_ += length;
    if (count_ >= 32) {
      count_ -= 32;
      writer_.putBits(static_cast<uint32_t>(bits_ >> count_), 32);
      bits_ &= (uint64_t{1} << count_) - 1;
    }
  }
  void put(const VlcCode& code) { put(code.code, code.length); }

 private:
  BitWriter& writer_;
  uint64_t bits_ = 0;
  int count_ = 0;
};

inline bool WriteRunLevel(BlockBits& out, const VlcTables& vlc, int run, int level, bool mpeg1) {
  const int magnitude = std::abs(level);
  if (run < 32 && magnitude <= 40) {
    const VlcCode& code = vlc.coefficient[run][magnitude];
    if (code.length) {
      out.put((code.code << 1) | (level < 0 ? 1u : 0u), code.length + 1);
      return true;
    }
  }
  if (run < 0 || run > 63 || level == 0 || magnitude > (mpeg1 ? 255 : 2047)) return ReportAcRange(run, level);
  out.put(vlc.escape);
  out.put(run, 6);
  if (!mpeg1) {
    out.put(static_cast<uint32_t>(level) & 0xFFF, 12);
  } else {
    if (level > 127) out.put(0x00, 8);
    if (level < -127) out.put(0x80, 8);
    out.put(static_cast<uint32_t>(level) & 0xFF, 8);
  }
  return true;
}

// Bit i set when the i-th coefficient in zig-zag order is non-zero.
uint64_t ZigZagMaskOfNonZero(const int16_t* block) {
  uint64_t raster = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (int row = 0; row < 8; row += 2) {
    const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + row * 8)), zero);
    const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + row * 8 + 8)), zero);
    const uint64_t zeros = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a, b)));
    raster |= (~zeros & 0xFFFF) << (row * 8);
  }
#else
  for (int r = 0; r < 64; ++r)
    if (block[r]) raster |= uint64_t{1} << r;
#endif
  uint64_t zigzag = 0;
  while (raster) {
    const int r = std::countr_zero(raster);
    raster &= raster - 1;
    zigzag |= uint64_t{1} << kZigZagPosition[r];
  }
  return zigzag;
}

}  // namespace

void WriteAddressIncrement(BitWriter& writer, int increment) {
  const VlcTables& vlc = Vlc();
  while (increment > 33) {
    Put(writer, vlc.addressEscape);
    increment -= 33;
  }
  Put(writer, vlc.addressIncrement[increment]);
}

void WriteMotionDifference(BitWriter& writer, int difference, int fCode) {
  const int r = fCode - 1;
  const int f = 1 << r;
  if (difference < -16 * f) difference += 32 * f;
  if (difference > 16 * f - 1) difference -= 32 * f;
  const int t = std::abs(difference) + f - 1;
  const int motionCode = t >> r;
  const VlcCode& code = Vlc().motionCode[motionCode];
  if (motionCode == 0) {
    Put(writer, code);
    return;
  }
  writer.putBits((code.code << 1) | (difference < 0 ? 1u : 0u), code.length + 1);
  if (r > 0) writer.putBits(t & (f - 1), r);
}

bool WriteBlock(BitWriter& writer, const int16_t* block, bool intra, bool mpeg1, int component,
                int* dcPredictor) {
  const VlcTables& vlc = Vlc();
  BlockBits out(writer);
  int first = 0;
  if (intra) {
    const int difference = block[0] - *dcPredictor;
    *dcPredictor = block[0];
    const int magnitude = std::abs(difference);
    if (magnitude >= (mpeg1 ? 256 : 2048)) {
      char text[64];
      std::snprintf(text, sizeof text, "DC value out of range (%d)\n", difference);
      MPEGEncReportError(text);
      return false;
    }
    const int size = std::bit_width(static_cast<unsigned>(magnitude));
    out.put(component == 0 ? vlc.dcSizeLuma[size] : vlc.dcSizeChroma[size]);
    if (size > 0) out.put(difference > 0 ? difference : difference + (1 << size) - 1, size);
    first = 1;
  }
  // Visit only the non-zero coefficients, in zig-zag order.
  uint64_t remaining = ZigZagMaskOfNonZero(block) & (intra ? ~uint64_t{1} : ~uint64_t{0});
  int previous = first - 1;
  bool firstPair = !intra;
  while (remaining) {
    const int i = std::countr_zero(remaining);
    remaining &= remaining - 1;
    const int level = block[kZigZag[i]];
    const int run = i - previous - 1;
    previous = i;
    if (firstPair && run == 0 && (level == 1 || level == -1)) {
      out.put(level < 0 ? 3u : 2u, 2);  // "1" and the sign
    } else if (!WriteRunLevel(out, vlc, run, level, mpeg1)) {
      return false;
    }
    firstPair = false;
  }
  out.put(vlc.endOfBlock);
  return true;
}

bool CodePictureSlices(BitWriter& writer, void (*rowCoded)(int row)) {
  VideoState& v = gVideo;
  const bool vcd = v.params.vcd;
  const bool mpeg1 = !v.params.mpeg2;
  const int pictureType = v.pictureType;
  SliceState s{};
  s.quant = vcd ? RateControlFirstQuantiser() : VariableRatePictureQuantiser();

  for (int row = 0; row < v.mbHeight; ++row) {
    for (int col = 0; col < v.mbWidth; ++col) {
      const int mb = row * v.mbWidth + col;
      _MB_INFO& info = v.mbInfo[mb];
      if (col == 0) {
        WriteSliceHeader(writer, row, s.quant);
        ResetDc(s);
        ResetVectors(s);
        s.pendingIncrement = col + 1;
        s.previousFlags = -1;
      }
      info.nQuant = vcd ? RateControlMacroblockQuantiser(mb) : VariableRateMacroblockQuantiser(mb);
      const bool dropResidual = !vcd && VariableRateDropsResidual();
      // Without its residual an intra macroblock would still cost its DC
      // levels; in a P or B picture a copy of the reference costs nothing.
      if (dropResidual && pictureType != kIPicture && (info.nType & kMbIntra)) {
        PredictMacroblockAsForwardCopy(mb);
        TransformMacroblock(mb);
      }
      int type = info.nType & (kMbIntra | kMbForward | kMbBackward);
      const bool intra = type & kMbIntra;
      if (pictureType == kPPicture && !(type & (kMbForward | kMbIntra))) {
        // Forward prediction with the zero vector.
        info.nMotionVector[kForward][0][0] = info.nMotionVector[kForward][0][1] = 0;
      }
      info.nMotionType = kMotionFrame;
      info.nDctType = 0;
      int cbp = QuantiseMacroblock(mb);
      if (dropResidual) cbp = DropResidual(mb);
      info.nCodedBlockPattern = cbp;
      if (cbp != 0 && info.nQuant != s.quant) type |= kMbQuant;
      if (cbp != 0 && !intra) type |= kMbPattern;
      info.bSkipped = 0;

      const int* forward = info.nMotionVector[kForward][0];
      const int* backward = info.nMotionVector[kBackward][0];
      if (cbp == 0 && col != 0 && col != v.mbWidth - 1) {
        bool skip = false;
        if (pictureType == kPPicture && !(type & kMbForward)) {
          ResetDc(s);
          ResetVectors(s);
          skip = true;
        } else if (pictureType == kBPicture && !intra && type == s.previousFlags) {
          skip = true;
          if ((type & kMbForward) && (forward[0] != s.vectorPredictor[kForward][0] ||
                                      forward[1] != s.vectorPredictor[kForward][1]))
            skip = false;
          if ((type & kMbBackward) && (backward[0] != s.vectorPredictor[kBackward][0] ||
                                       backward[1] != s.vectorPredictor[kBackward][1]))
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
      WriteAddressIncrement(writer, s.pendingIncrement);
      Put(writer, MacroblockTypeCode(type));
      if (type & kMbQuant) {
        writer.putBits(info.nQuant / 2, 5);
        s.quant = info.nQuant;
      }
      if (type & kMbForward) WriteVector(writer, s, kForward, forward);
      if (type & kMbBackward) WriteVector(writer, s, kBackward, backward);
      if (type & kMbPattern) Put(writer, Vlc().codedBlockPattern[cbp]);
      for (int b = 0; b < kBlocksPerMacroblock; ++b) {
        if (!(cbp & (32 >> b))) continue;
        const int component = b < 4 ? 0 : b - 3;
        if (!WriteBlock(writer, MacroblockBlock(mb, b), intra, mpeg1, component, &s.dc[component]))
          return false;
      }
      s.pendingIncrement = 1;
      if (!intra) ResetDc(s);
      if (intra || (pictureType == kPPicture && !(type & kMbForward))) ResetVectors(s);
      info.nType = type;
      s.previousFlags = type & (kMbIntra | kMbForward | kMbBackward);
    }
    rowCoded(row);
  }
  return true;
}

}  // namespace tovik
