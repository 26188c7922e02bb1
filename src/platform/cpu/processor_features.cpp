#include "platform/cpu/processor_features.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace tovik {

namespace {

bool Bit(uint32_t word, int bit) { return (word >> bit) & 1u; }

}  // namespace

ProcessorIdentification IdentifyProcessor() {
  ProcessorIdentification id;
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid_max also probes for the instruction on 32-bit processors.
  unsigned highest = __get_cpuid_max(0, nullptr);
  if (highest == 0 && !__get_cpuid(0, &eax, &ebx, &ecx, &edx)) return id;
  id.bHasIdentification = true;
  __cpuid(0, eax, ebx, ecx, edx);
  id.nHighestStandardLeaf = eax;
  std::memcpy(id.szVendor + 0, &ebx, 4);
  std::memcpy(id.szVendor + 4, &edx, 4);
  std::memcpy(id.szVendor + 8, &ecx, 4);
  if (id.nHighestStandardLeaf >= 1) {
    __cpuid(1, eax, ebx, ecx, edx);
    id.nSignature = eax;
    id.nStandardEdx = edx;
  }
  __cpuid(0x80000000u, eax, ebx, ecx, edx);
  id.nHighestExtendedLeaf = eax;
  if (id.nHighestExtendedLeaf > 0x80000000u) {
    __cpuid(0x80000001u, eax, ebx, ecx, edx);
    id.nExtendedEdx = edx;
  }
#endif
  return id;
}

unsigned DecodeProcessorFeatures(const ProcessorIdentification& id) {
  if (!id.bHasIdentification) return 0;
  unsigned features = kCpuIdentification;
  const bool amd = std::strncmp(id.szVendor, "AuthenticAMD", 12) == 0;
  if (id.nHighestStandardLeaf > 0) {
    features |= kCpuStandardLeaves;
    const uint32_t edx = id.nStandardEdx;
    if (Bit(edx, 4)) features |= kCpuTimeStamp;
    if (Bit(edx, 23)) features |= kCpuMmx;
    if (Bit(edx, 15)) features |= kCpuConditionalMove;
    if (Bit(edx, 12)) features |= kCpuEdxBit12;
    if (Bit(edx, 25)) features |= kCpuSse;
    const uint32_t signature = id.nSignature & 0xFFF;
    if (amd && signature >= 0x588 && signature < 0x600) features |= kCpuAmdK6_2Stepping;
  }
  if (id.nHighestExtendedLeaf > 0x80000000u) {
    features |= kCpuExtendedLeaves;
    const uint32_t edx = id.nExtendedEdx;
    if (Bit(edx, 31)) features |= kCpu3DNow;
    if (amd && Bit(edx, 30)) features |= kCpu3DNowExtensions;
    if (amd && !(features & kCpuAmdMmxExtensions) && Bit(edx, 22)) features |= kCpuAmdMmxExtensions;
  }
  return features;
}

unsigned DetectProcessorFeatures() { return DecodeProcessorFeatures(IdentifyProcessor()); }

ProcessorVariantChoice SelectProcessorVariant(int nCpuVariant, unsigned features) {
  ProcessorVariantChoice choice;
  switch (nCpuVariant) {
    case 0:
    case 3:
      choice.bAccepted = true;
      break;
    case 1:
      // Same routines and results as variant 0; only the requirement differs.
      choice.bAccepted = (features & kCpu3DNow) != 0;
      if (!choice.bAccepted) choice.szRefusal = "MPEGEnc: No AMD with 3DNow support dettected";
      break;
    case 2:
      choice.szRefusal = "MPEGEnc: Execute P4 release of VUVo";
      break;
    default:
      choice.szRefusal = "MPEGEnc: Invalid processor variant (" + std::to_string(nCpuVariant) +
                         "), only 0 to 3 are defined.";
      break;
  }
  return choice;
}

}  // namespace tovik
