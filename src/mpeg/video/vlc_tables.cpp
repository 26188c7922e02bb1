#include "mpeg/video/vlc_tables.h"

#include <iterator>

#include "mpeg/video/macroblock.h"

namespace tovik {
namespace {

constexpr VlcSource kAddressIncrement[] = {
    {1, 0, "1"},           {2, 0, "011"},         {3, 0, "010"},         {4, 0, "0011"},
    {5, 0, "0010"},        {6, 0, "00011"},       {7, 0, "00010"},       {8, 0, "0000111"},
    {9, 0, "0000110"},     {10, 0, "00001011"},   {11, 0, "00001010"},   {12, 0, "00001001"},
    {13, 0, "00001000"},   {14, 0, "00000111"},   {15, 0, "00000110"},   {16, 0, "0000010111"},
    {17, 0, "0000010110"}, {18, 0, "0000010101"}, {19, 0, "0000010100"}, {20, 0, "0000010011"},
    {21, 0, "0000010010"}, {22, 0, "00000100011"}, {23, 0, "00000100010"}, {24, 0, "00000100001"},
    {25, 0, "00000100000"}, {26, 0, "00000011111"}, {27, 0, "00000011110"}, {28, 0, "00000011101"},
    {29, 0, "00000011100"}, {30, 0, "00000011011"}, {31, 0, "00000011010"}, {32, 0, "00000011001"},
    {33, 0, "00000011000"}, {0, 0, "00000001000"},  // 0: macroblock_escape
};

constexpr VlcSource kMbTypeI[] = {
    {kMbIntra, 0, "1"},
    {kMbIntra | kMbQuant, 0, "01"},
};

constexpr VlcSource kMbTypeP[] = {
    {kMbForward | kMbPattern, 0, "1"},
    {kMbPattern, 0, "01"},
    {kMbForward, 0, "001"},
    {kMbIntra, 0, "00011"},
    {kMbQuant | kMbForward | kMbPattern, 0, "00010"},
    {kMbQuant | kMbPattern, 0, "00001"},
    {kMbQuant | kMbIntra, 0, "000001"},
};

constexpr VlcSource kMbTypeB[] = {
    {kMbForward | kMbBackward, 0, "10"},
    {kMbForward | kMbBackward | kMbPattern, 0, "11"},
    {kMbBackward, 0, "010"},
    {kMbBackward | kMbPattern, 0, "011"},
    {kMbForward, 0, "0010"},
    {kMbForward | kMbPattern, 0, "0011"},
    {kMbIntra, 0, "00011"},
    {kMbQuant | kMbForward | kMbBackward | kMbPattern, 0, "00010"},
    {kMbQuant | kMbForward | kMbPattern, 0, "000011"},
    {kMbQuant | kMbBackward | kMbPattern, 0, "000010"},
    {kMbQuant | kMbIntra, 0, "000001"},
};

constexpr VlcSource kCodedBlockPattern[] = {
    {60, 0, "111"},       {4, 0, "1101"},       {8, 0, "1100"},       {16, 0, "1011"},
    {32, 0, "1010"},      {12, 0, "10011"},     {48, 0, "10010"},     {20, 0, "10001"},
    {40, 0, "10000"},     {28, 0, "01111"},     {44, 0, "01110"},     {52, 0, "01101"},
    {56, 0, "01100"},     {1, 0, "01011"},      {61, 0, "01010"},     {2, 0, "01001"},
    {62, 0, "01000"},     {24, 0, "001111"},    {36, 0, "001110"},    {3, 0, "001101"},
    {63, 0, "001100"},    {5, 0, "0010111"},    {9, 0, "0010110"},    {17, 0, "0010101"},
    {33, 0, "0010100"},   {6, 0, "0010011"},    {10, 0, "0010010"},   {18, 0, "0010001"},
    {34, 0, "0010000"},   {7, 0, "00011111"},   {11, 0, "00011110"},  {19, 0, "00011101"},
    {35, 0, "00011100"},  {13, 0, "00011011"},  {49, 0, "00011010"},  {21, 0, "00011001"},
    {41, 0, "00011000"},  {14, 0, "00010111"},  {50, 0, "00010110"},  {22, 0, "00010101"},
    {42, 0, "00010100"},  {15, 0, "00010011"},  {51, 0, "00010010"},  {23, 0, "00010001"},
    {43, 0, "00010000"},  {25, 0, "00001111"},  {37, 0, "00001110"},  {26, 0, "00001101"},
    {38, 0, "00001100"},  {29, 0, "00001011"},  {45, 0, "00001010"},  {53, 0, "00001001"},
    {57, 0, "00001000"},  {30, 0, "00000111"},  {46, 0, "00000110"},  {54, 0, "00000101"},
    {58, 0, "00000100"},  {31, 0, "000000111"}, {47, 0, "000000110"}, {55, 0, "000000101"},
    {59, 0, "000000100"}, {27, 0, "000000011"}, {39, 0, "000000010"}, {0, 0, "000000001"},
};

// Magnitudes; every code but 0 is followed by a sign bit, so the set stays
// prefix-free with that bit.
constexpr VlcSource kMotionCode[] = {
    {0, 0, "1"},           {1, 0, "01"},          {2, 0, "001"},         {3, 0, "0001"},
    {4, 0, "000011"},      {5, 0, "0000101"},     {6, 0, "0000100"},     {7, 0, "0000011"},
    {8, 0, "000001011"},   {9, 0, "000001010"},   {10, 0, "000001001"},  {11, 0, "0000010001"},
    {12, 0, "0000010000"}, {13, 0, "0000001111"}, {14, 0, "0000001110"}, {15, 0, "0000001101"},
    {16, 0, "0000001100"},
};

constexpr VlcSource kDcSizeLuma[] = {
    {0, 0, "100"},     {1, 0, "00"},       {2, 0, "01"},        {3, 0, "101"},
    {4, 0, "110"},     {5, 0, "1110"},     {6, 0, "11110"},     {7, 0, "111110"},
    {8, 0, "1111110"}, {9, 0, "11111110"}, {10, 0, "111111110"}, {11, 0, "111111111"},
};

constexpr VlcSource kDcSizeChroma[] = {
    {0, 0, "00"},       {1, 0, "01"},        {2, 0, "10"},         {3, 0, "110"},
    {4, 0, "1110"},     {5, 0, "11110"},     {6, 0, "111110"},     {7, 0, "1111110"},
    {8, 0, "11111110"}, {9, 0, "111111110"}, {10, 0, "1111111110"}, {11, 0, "1111111111"},
};

// Table zero without sign bits. Level 0 marks end of block (run 0) and escape
// (run 1). Run 0 level 1 is "11" here; "1" as the first non-intra coefficient.
constexpr VlcSource kCoefficients[] = {
    {0, 0, "10"}, {1, 0, "000001"},
    {0, 1, "11"}, {1, 1, "011"}, {0, 2, "0100"}, {2, 1, "0101"}, {0, 3, "00101"},
    {3, 1, "00111"}, {4, 1, "00110"}, {1, 2, "000110"}, {5, 1, "000111"}, {6, 1, "000101"},
    {7, 1, "000100"}, {0, 4, "0000110"}, {2, 2, "0000100"}, {8, 1, "0000111"}, {9, 1, "0000101"},
    {0, 5, "00100110"}, {0, 6, "00100001"}, {1, 3, "00100101"}, {3, 2, "00100100"},
    {10, 1, "00100111"}, {11, 1, "00100011"}, {12, 1, "00100010"}, {13, 1, "00100000"},
    {0, 7, "0000001010"}, {1, 4, "0000001100"}, {2, 3, "0000001011"}, {4, 2, "0000001111"},
    {5, 2, "0000001001"}, {14, 1, "0000001110"}, {15, 1, "0000001101"}, {16, 1, "0000001000"},
    {0, 8, "000000011101"}, {0, 9, "000000011000"}, {0, 10, "000000010011"},
    {0, 11, "000000010000"}, {1, 5, "000000011011"}, {2, 4, "000000010100"},
    {3, 3, "000000011100"}, {4, 3, "000000010010"}, {6, 2, "000000011110"},
    {7, 2, "000000010101"}, {8, 2, "000000010001"}, {17, 1, "000000011111"},
    {18, 1, "000000011010"}, {19, 1, "000000011001"}, {20, 1, "000000010111"},
    {21, 1, "000000010110"},
    {0, 12, "0000000011010"}, {0, 13, "0000000011001"}, {0, 14, "0000000011000"},
    {0, 15, "0000000010111"}, {1, 6, "0000000010110"}, {1, 7, "0000000010101"},
    {2, 5, "0000000010100"}, {3, 4, "0000000010011"}, {5, 3, "0000000010010"},
    {9, 2, "0000000010001"}, {10, 2, "0000000010000"}, {22, 1, "0000000011111"},
    {23, 1, "0000000011110"}, {24, 1, "0000000011101"}, {25, 1, "0000000011100"},
    {26, 1, "0000000011011"},
    {0, 16, "00000000011111"}, {0, 17, "00000000011110"}, {0, 18, "00000000011101"},
    {0, 19, "00000000011100"}, {0, 20, "00000000011011"}, {0, 21, "00000000011010"},
    {0, 22, "00000000011001"}, {0, 23, "00000000011000"}, {0, 24, "00000000010111"},
    {0, 25, "00000000010110"}, {0, 26, "00000000010101"}, {0, 27, "00000000010100"},
    {0, 28, "00000000010011"}, {0, 29, "00000000010010"}, {0, 30, "00000000010001"},
    {0, 31, "00000000010000"},
    {0, 32, "000000000011000"}, {0, 33, "000000000010111"}, {0, 34, "000000000010110"},
    {0, 35, "000000000010101"}, {0, 36, "000000000010100"}, {0, 37, "000000000010011"},
    {0, 38, "000000000010010"}, {0, 39, "000000000010001"}, {0, 40, "000000000010000"},
    {1, 8, "000000000011111"}, {1, 9, "000000000011110"}, {1, 10, "000000000011101"},
    {1, 11, "000000000011100"}, {1, 12, "000000000011011"}, {1, 13, "000000000011010"},
    {1, 14, "000000000011001"},
    {1, 15, "0000000000010011"}, {1, 16, "0000000000010010"}, {1, 17, "0000000000010001"},
    {1, 18, "0000000000010000"}, {6, 3, "0000000000010100"}, {11, 2, "0000000000011010"},
    {12, 2, "0000000000011001"}, {13, 2, "0000000000011000"}, {14, 2, "0000000000010111"},
    {15, 2, "0000000000010110"}, {16, 2, "0000000000010101"}, {27, 1, "0000000000011111"},
    {28, 1, "0000000000011110"}, {29, 1, "0000000000011101"}, {30, 1, "0000000000011100"},
    {31, 1, "0000000000011011"},
};

template <size_t N>
constexpr int Count(const VlcSource (&)[N]) {
  return static_cast<int>(N);
}

const VlcTableSource kSources[] = {
    {"B.1 macroblock_address_increment", kAddressIncrement, Count(kAddressIncrement)},
    {"B.2 macroblock_type I", kMbTypeI, Count(kMbTypeI)},
    {"B.3 macroblock_type P", kMbTypeP, Count(kMbTypeP)},
    {"B.4 macroblock_type B", kMbTypeB, Count(kMbTypeB)},
    {"B.9 coded_block_pattern", kCodedBlockPattern, Count(kCodedBlockPattern)},
    {"B.10 motion_code", kMotionCode, Count(kMotionCode)},
    {"B.12 dct_dc_size_luminance", kDcSizeLuma, Count(kDcSizeLuma)},
    {"B.13 dct_dc_size_chrominance", kDcSizeChroma, Count(kDcSizeChroma)},
    {"B.14 DCT coefficients", kCoefficients, Count(kCoefficients)},
};

constexpr VlcCode FromBits(const char* bits) {
  VlcCode c;
  for (const char* p = bits; *p; ++p) {
    c.code = (c.code << 1) | static_cast<uint32_t>(*p == '1');
    ++c.length;
  }
  return c;
}

template <size_t N>
constexpr void FillByValue(VlcCode* table, const VlcSource (&source)[N]) {
  for (const VlcSource& s : source) table[s.value1] = FromBits(s.bits);
}

constexpr VlcTables Build() {
  VlcTables t;
  for (const VlcSource& s : kAddressIncrement) {
    if (s.value1 == 0)
      t.addressEscape = FromBits(s.bits);
    else
      t.addressIncrement[s.value1] = FromBits(s.bits);
  }
  FillByValue(t.mbTypeI, kMbTypeI);
  FillByValue(t.mbTypeP, kMbTypeP);
  FillByValue(t.mbTypeB, kMbTypeB);
  FillByValue(t.codedBlockPattern, kCodedBlockPattern);
  FillByValue(t.motionCode, kMotionCode);
  FillByValue(t.dcSizeLuma, kDcSizeLuma);
  FillByValue(t.dcSizeChroma, kDcSizeChroma);
  for (const VlcSource& s : kCoefficients) {
    if (s.value2 != 0)
      t.coefficient[s.value1][s.value2] = FromBits(s.bits);
    else if (s.value1 == 0)
      t.endOfBlock = FromBits(s.bits);
    else
      t.escape = FromBits(s.bits);
  }
  t.firstCoefficientOne = FromBits("1");
  for (int run = 0; run < 32; ++run) {
    for (int level = -VlcTables::kTabledLevel; level <= VlcTables::kTabledLevel; ++level) {
      const VlcCode& code = t.coefficient[run][level < 0 ? -level : level];
      if (level == 0 || code.length == 0) continue;
      const uint32_t withSign = (code.code << 1) | (level < 0 ? 1u : 0u);
      t.runLevel[run][level + VlcTables::kTabledLevel] = withSign << 5 | uint32_t(code.length + 1);
    }
  }
  return t;
}

}  // namespace

constexpr VlcTables kVlcTables = Build();

int VlcSourceTables(const VlcTableSource** tables) {
  *tables = kSources;
  return static_cast<int>(std::size(kSources));
}

}  // namespace tovik
