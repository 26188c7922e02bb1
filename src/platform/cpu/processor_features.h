#pragma once
// Processor detection for the MPEG engine: one probe that returns a bit set
// read from the identification instruction (CPUID), and whether a processor
// variant of the engine may run on it.
#include <cstdint>
#include <string>

namespace tovik {

// Bits of the processor feature set.
constexpr unsigned kCpuIdentification = 0x1;    // CPUID exists
constexpr unsigned kCpuStandardLeaves = 0x2;    // highest standard leaf above 0
constexpr unsigned kCpuExtendedLeaves = 0x4;    // highest extended leaf above 0x80000000
constexpr unsigned kCpuTimeStamp = 0x10;        // leaf 1 EDX bit 4
constexpr unsigned kCpuMmx = 0x20;              // leaf 1 EDX bit 23
constexpr unsigned kCpuConditionalMove = 0x40;  // leaf 1 EDX bit 15
constexpr unsigned kCpu3DNow = 0x80;            // extended leaf 1 EDX bit 31
constexpr unsigned kCpu3DNowExtensions = 0x100; // AMD, extended EDX bit 30
constexpr unsigned kCpuAmdMmxExtensions = 0x200;// AMD extended EDX bit 22; SSE sets it too
constexpr unsigned kCpuSse = 0x600;             // leaf 1 EDX bit 25 sets both bits
constexpr unsigned kCpuAmdK6_2Stepping = 0x800; // AMD signature 0x588 <= s < 0x600
constexpr unsigned kCpuEdxBit12 = 0x1000;       // leaf 1 EDX bit 12

// The raw answers of the identification instruction that the feature set is
// made from, so that the decoding can be checked for any processor.
struct ProcessorIdentification {
  bool bHasIdentification = false;
  uint32_t nHighestStandardLeaf = 0;
  char szVendor[13] = {};        // EBX, EDX, ECX of leaf 0
  uint32_t nSignature = 0;       // leaf 1 EAX
  uint32_t nStandardEdx = 0;     // leaf 1 EDX
  uint32_t nHighestExtendedLeaf = 0;
  uint32_t nExtendedEdx = 0;     // leaf 0x80000001 EDX
};

// Asks this processor. Without the instruction (or off x86) only
// bHasIdentification is false and the rest stays zero.
ProcessorIdentification IdentifyProcessor();

// The feature bit set of the table above.
unsigned DecodeProcessorFeatures(const ProcessorIdentification& id);

// IdentifyProcessor then DecodeProcessorFeatures.
unsigned DetectProcessorFeatures();

// Whether a processor variant (nCpuVariant) may run; the engine's video start
// picks the routines of an accepted one.
struct ProcessorVariantChoice {
  bool bAccepted = false;
  std::string szRefusal;  // the engine's message when refused
};

// Variants 0 and 3 run anywhere; 1 requires 3DNow!; 2 is refused. Undefined
// variants (only 0..3 are defined) are refused with an "Invalid processor
// variant" text.
ProcessorVariantChoice SelectProcessorVariant(int nCpuVariant, unsigned features);

}  // namespace tovik
