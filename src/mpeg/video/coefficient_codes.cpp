#include "mpeg/video/coefficient_codes.h"

#include <bit>
#include <cstdlib>

#include "mpeg/video/bit_accumulator.h"
#include "mpeg/video/block_sad.h"
#include "mpeg/video/macroblock.h"
#include "mpeg/video/vlc_tables.h"
#include "mpeg/video/zig_zag_order.h"

namespace tovik {
namespace {

// Chosen at first use: the engine may start before the program's constructors have run.
ZigZagOrderFunction ScanOrderOfThisProcessor(bool alternateScan) {
  static const ZigZagOrderFunction zigZag = HaveVeryWideVectors() ? ZigZagOrderVeryWide : ZigZagOrder;
  static const ZigZagOrderFunction alternate =
      HaveVeryWideVectors() ? AlternateScanOrderVeryWide : AlternateScanOrder;
  return alternateScan ? alternate : zigZag;
}

// "000001", the run in 6 bits, then the level: 12 bits two's complement for
// MPEG-2; for MPEG-1 8 bits, after 0x00 above 127 and 0x80 below -127.
// Length 0 when the level is beyond the standard's range.
struct EscapeCode {
  uint32_t bits;
  int length;
};
EscapeCode EscapeCodeOf(int run, int level, bool mpeg1) {
  if (std::abs(level) > (mpeg1 ? 255 : 2047)) return {0, 0};
  const uint32_t head = (1u << 6 | uint32_t(run)) << (mpeg1 ? 8 : 12);
  if (!mpeg1) return {head | (uint32_t(level) & 0xFFF), 24};
  if (level > 127 || level < -127) return {(head << 8) | (level < 0 ? 0x8000u : 0u) | (uint32_t(level) & 0xFF), 28};
  return {head | (uint32_t(level) & 0xFF), 20};
}

// The AC levels of an intra block, or all of a non-intra one, and the end of
// block. Inlined into its callers, whose packer then stays in registers.
[[gnu::always_inline]] inline bool PutCoefficients(CodePacker& out, const int16_t* levels, bool intra, bool mpeg1,
                                                   bool alternateScan, AcRangeError* error) {
  const VlcTables& vlc = Vlc();
  alignas(64) int16_t ordered[64];
  uint64_t remaining = ScanOrderOfThisProcessor(alternateScan)(levels, ordered);
  int previous = -1;
  if (intra) {
    remaining &= ~uint64_t{1};
    previous = 0;
  } else if ((remaining & 1) && std::abs(ordered[0]) == 1) {
    out.put(ordered[0] < 0 ? 3u : 2u, 2);  // the first coefficient's short code: "1" and the sign
    remaining &= ~uint64_t{1};
    previous = 0;
  }
  while (remaining) {
    const int i = std::countr_zero(remaining);
    remaining &= remaining - 1;
    const int level = ordered[i];
    const int run = i - previous - 1;
    previous = i;
    const unsigned column = unsigned(level + VlcTables::kTabledLevel);
    const uint32_t code = run < 32 && column <= 2 * VlcTables::kTabledLevel ? vlc.runLevel[run][column] : 0;
    if (code) {
      out.put(code >> 5, code & 31);
      continue;
    }
    const EscapeCode escape = EscapeCodeOf(run, level, mpeg1);
    if (!escape.length) {
      *error = {run, level};
      return false;
    }
    out.put(escape.bits, escape.length);
  }
  out.put(vlc.endOfBlock.code, vlc.endOfBlock.length);
  return true;
}

// Inlined into the block loop, which runs for every intra block.
[[gnu::always_inline]] inline IntraDcCode IntraDcCodeOf(int difference, int component) {
  const int size = std::bit_width(static_cast<unsigned>(std::abs(difference)));
  const VlcCode& code = component == 0 ? Vlc().dcSizeLuma[size] : Vlc().dcSizeChroma[size];
  const uint32_t bits = uint32_t(difference > 0 ? difference : difference + (1 << size) - 1) & ((1u << size) - 1);
  return {(code.code << size) | bits, code.length + size};
}

}  // namespace

bool IntraDcInRange(int difference, bool mpeg1) { return std::abs(difference) < (mpeg1 ? 256 : 2048); }

IntraDcCode CodeIntraDc(int difference, int component) { return IntraDcCodeOf(difference, component); }

int CodeBlockCoefficients(const int16_t* levels, bool intra, bool mpeg1, uint64_t words[kMaxBlockCodeWords],
                          AcRangeError* error, bool alternateScan) {
  CodePacker out(words);
  if (!PutCoefficients(out, levels, intra, mpeg1, alternateScan, error)) return -1;
  return out.finish();
}

int CodeMacroblockBlocks(const int16_t* blocks, bool intra, int pattern, bool mpeg1, int dcPredictor[3],
                         uint64_t words[kMaxMacroblockCodeWords], bool alternateScan) {
  CodePacker out(words);
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    if (!(pattern & (32 >> b))) continue;
    const int16_t* levels = blocks + b * kCoefficientsPerBlock;
    if (intra) {
      const int component = b < 4 ? 0 : b - 3;
      const int difference = levels[0] - dcPredictor[component];
      if (!IntraDcInRange(difference, mpeg1)) return -1;
      dcPredictor[component] = levels[0];
      const IntraDcCode dc = IntraDcCodeOf(difference, component);
      out.put(dc.bits, dc.length);
    }
    AcRangeError unused;  // reported by the slices, which code such a block again
    if (!PutCoefficients(out, levels, intra, mpeg1, alternateScan, &unused)) return -1;
  }
  return out.finish();
}

}  // namespace tovik
