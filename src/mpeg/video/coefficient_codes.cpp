#include "mpeg/video/coefficient_codes.h"

#include <bit>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mpeg/video/bit_accumulator.h"
#include "mpeg/video/macroblock.h"
#include "mpeg/video/stream_headers.h"
#include "mpeg/video/vlc_tables.h"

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

// "000001", the run in 6 bits, then the level: 12 bits two's complement for
// MPEG-2; for MPEG-1 8 bits, after 0x00 above 127 and 0x80 below -127.
bool PutEscape(CodePacker& out, int run, int level, bool mpeg1, AcRangeError* error) {
  if (std::abs(level) > (mpeg1 ? 255 : 2047)) {
    *error = {run, level};
    return false;
  }
  const uint32_t head = (1u << 6 | uint32_t(run)) << (mpeg1 ? 8 : 12);
  if (!mpeg1) {
    out.put(head | (uint32_t(level) & 0xFFF), 24);
  } else if (level > 127 || level < -127) {
    out.put((head << 8) | (level < 0 ? 0x8000u : 0u) | (uint32_t(level) & 0xFF), 28);
  } else {
    out.put(head | (uint32_t(level) & 0xFF), 20);
  }
  return true;
}

// The AC levels of an intra block, or all of a non-intra one, and the end of block.
bool PutCoefficients(CodePacker& out, const int16_t* levels, bool intra, bool mpeg1, AcRangeError* error) {
  const VlcTables& vlc = Vlc();
  uint64_t remaining = ZigZagMaskOfNonZero(levels);
  int previous = -1;
  if (intra) {
    remaining &= ~uint64_t{1};
    previous = 0;
  } else if ((remaining & 1) && std::abs(levels[0]) == 1) {
    out.put(levels[0] < 0 ? 3u : 2u, 2);  // the first coefficient's short code: "1" and the sign
    remaining &= ~uint64_t{1};
    previous = 0;
  }
  while (remaining) {
    const int i = std::countr_zero(remaining);
    remaining &= remaining - 1;
    const int level = levels[kZigZag[i]];
    const int run = i - previous - 1;
    previous = i;
    const unsigned column = unsigned(level + VlcTables::kTabledLevel);
    const uint32_t code = run < 32 && column <= 2 * VlcTables::kTabledLevel ? vlc.runLevel[run][column] : 0;
    if (code) {
      out.put(code >> 5, code & 31);
    } else if (!PutEscape(out, run, level, mpeg1, error)) {
      return false;
    }
  }
  out.put(vlc.endOfBlock.code, vlc.endOfBlock.length);
  return true;
}

}  // namespace

bool IntraDcInRange(int difference, bool mpeg1) { return std::abs(difference) < (mpeg1 ? 256 : 2048); }

IntraDcCode CodeIntraDc(int difference, int component) {
  const int size = std::bit_width(static_cast<unsigned>(std::abs(difference)));
  const VlcCode& code = component == 0 ? Vlc().dcSizeLuma[size] : Vlc().dcSizeChroma[size];
  const uint32_t bits = uint32_t(difference > 0 ? difference : difference + (1 << size) - 1) & ((1u << size) - 1);
  return {(code.code << size) | bits, code.length + size};
}

int CodeBlockCoefficients(const int16_t* levels, bool intra, bool mpeg1, uint64_t words[kMaxBlockCodeWords],
                          AcRangeError* error) {
  CodePacker out(words);
  if (!PutCoefficients(out, levels, intra, mpeg1, error)) return -1;
  return out.finish();
}

int CodeMacroblockBlocks(const int16_t* blocks, bool intra, int pattern, bool mpeg1, int dcPredictor[3],
                         uint64_t words[kMaxMacroblockCodeWords]) {
  CodePacker out(words);
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    if (!(pattern & (32 >> b))) continue;
    const int16_t* levels = blocks + b * kCoefficientsPerBlock;
    if (intra) {
      const int component = b < 4 ? 0 : b - 3;
      const int difference = levels[0] - dcPredictor[component];
      if (!IntraDcInRange(difference, mpeg1)) return -1;
      dcPredictor[component] = levels[0];
      const IntraDcCode dc = CodeIntraDc(difference, component);
      out.put(dc.bits, dc.length);
    }
    AcRangeError unused;  // reported by the slices, which code such a block again
    if (!PutCoefficients(out, levels, intra, mpeg1, &unused)) return -1;
  }
  return out.finish();
}

}  // namespace tovik
