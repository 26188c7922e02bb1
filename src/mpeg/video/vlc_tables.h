#pragma once
// The variable-length codes of ISO/IEC 13818-2 Annex B (they contain those of
// ISO/IEC 11172-2) as lookup tables, built from the code strings.
#include <cstdint>

namespace tovik {

struct VlcCode {
  uint32_t code = 0;
  int length = 0;  // 0: no code
};

struct VlcTables {
  VlcCode addressIncrement[34];  // B.1, 1..33
  VlcCode addressEscape;
  VlcCode mbTypeI[32];           // B.2, indexed by the kMb... flags
  VlcCode mbTypeP[32];           // B.3
  VlcCode mbTypeB[32];           // B.4
  VlcCode codedBlockPattern[64]; // B.9
  VlcCode motionCode[17];        // B.10, magnitude 0..16, sign bit not included
  VlcCode dcSizeLuma[12];        // B.12
  VlcCode dcSizeChroma[12];      // B.13
  // B.14 (table zero), the sign bit not included; run 0..31, level 1..40.
  VlcCode coefficient[32][41];
  // The same pairs with their sign bit, for the block coder: runLevel[run]
  // [level + kTabledLevel] = (code and sign) << 5 | length, 0 where the pair
  // needs the escape.
  static constexpr int kTabledLevel = 40;
  uint32_t runLevel[32][2 * kTabledLevel + 1] = {};
  VlcCode firstCoefficientOne;   // "1": run 0, level 1 as the first non-intra coefficient
  VlcCode endOfBlock;
  VlcCode escape;
};

// Built from the code strings when the program is compiled.
extern const VlcTables kVlcTables;
inline const VlcTables& Vlc() { return kVlcTables; }

// The code strings behind the tables, so tests can check them for ambiguity.
struct VlcSource {
  int value1;
  int value2;
  const char* bits;
};
struct VlcTableSource {
  const char* name;
  const VlcSource* entries;
  int count;
};
// Every table as one prefix-free code set (B.14 with its escape and end of block).
int VlcSourceTables(const VlcTableSource** tables);

}  // namespace tovik
