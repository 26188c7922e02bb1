#include "platform/cpu/processor_features.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tovik {
namespace {

ProcessorIdentification Processor(const char* vendor, uint32_t standardEdx, uint32_t extendedEdx,
                                  uint32_t signature = 0x6F1) {
  ProcessorIdentification id;
  id.bHasIdentification = true;
  id.nHighestStandardLeaf = 13;
  std::memcpy(id.szVendor, vendor, 12);
  id.nSignature = signature;
  id.nStandardEdx = standardEdx;
  id.nHighestExtendedLeaf = 0x80000008u;
  id.nExtendedEdx = extendedEdx;
  return id;
}

TEST(ProcessorFeatures, WithoutIdentificationNothingIsSet) {
  EXPECT_EQ(DecodeProcessorFeatures(ProcessorIdentification{}), 0u);
}

TEST(ProcessorFeatures, DecodesEachBitOfTheTable) {
  struct Case {
    const char* name;
    ProcessorIdentification id;
    unsigned expected;
  };
  const unsigned base = kCpuIdentification | kCpuStandardLeaves | kCpuExtendedLeaves;
  ProcessorIdentification onlyStandard = Processor("GenuineIntel", 1u << 4, 0);
  onlyStandard.nHighestExtendedLeaf = 0x80000000u;
  ProcessorIdentification noLeaves = Processor("GenuineIntel", 0xFFFFFFFFu, 0xFFFFFFFFu);
  noLeaves.nHighestStandardLeaf = 0;
  noLeaves.nHighestExtendedLeaf = 0;
  const Case cases[] = {
      {"tsc", Processor("GenuineIntel", 1u << 4, 0), base | kCpuTimeStamp},
      {"mmx", Processor("GenuineIntel", 1u << 23, 0), base | kCpuMmx},
      {"cmov", Processor("GenuineIntel", 1u << 15, 0), base | kCpuConditionalMove},
      {"edx12", Processor("GenuineIntel", 1u << 12, 0), base | kCpuEdxBit12},
      {"sse sets two bits", Processor("GenuineIntel", 1u << 25, 0), base | 0x600},
      {"3dnow on any vendor", Processor("GenuineIntel", 0, 1u << 31), base | kCpu3DNow},
      {"3dnow ext needs AMD", Processor("GenuineIntel", 0, 1u << 30), base},
      {"3dnow ext on AMD", Processor("AuthenticAMD", 0, 1u << 30), base | kCpu3DNowExtensions},
      {"amd mmx ext", Processor("AuthenticAMD", 0, 1u << 22), base | kCpuAmdMmxExtensions},
      {"amd mmx ext needs AMD", Processor("GenuineIntel", 0, 1u << 22), base},
      {"k6-2 signature low", Processor("AuthenticAMD", 0, 0, 0x588), base | kCpuAmdK6_2Stepping},
      {"k6-2 signature high", Processor("AuthenticAMD", 0, 0, 0x5FF), base | kCpuAmdK6_2Stepping},
      {"signature outside", Processor("AuthenticAMD", 0, 0, 0x600), base},
      {"signature needs AMD", Processor("GenuineIntel", 0, 0, 0x590), base},
      {"no extended leaves", onlyStandard,
       kCpuIdentification | kCpuStandardLeaves | kCpuTimeStamp},
      {"no leaves at all", noLeaves, kCpuIdentification},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeProcessorFeatures(c.id), c.expected) << c.name;
}

TEST(ProcessorFeatures, ThisProcessorHasIdentificationAndOnX8664NoSurprises) {
  const unsigned features = DetectProcessorFeatures();
#if defined(__x86_64__)
  EXPECT_TRUE(features & kCpuIdentification);
  EXPECT_TRUE(features & kCpuStandardLeaves);
  EXPECT_TRUE(features & kCpuMmx);  // every x86-64 processor has MMX and SSE
  EXPECT_EQ(features & kCpuSse, kCpuSse);
#else
  (void)features;
#endif
}

TEST(ProcessorVariants, AcceptOrRefuse) {
  struct Case {
    int variant;
    unsigned features;
    bool accepted;
    const char* refusal;
  };
  const Case cases[] = {
      {0, 0, true, ""},
      {1, kCpu3DNow, true, ""},
      {1, kCpuMmx | kCpuSse, false, "MPEGEnc: No AMD with 3DNow support dettected"},
      {2, kCpu3DNow, false, "MPEGEnc: Execute P4 release of VUVo"},
      {3, 0, true, ""},
  };
  for (const Case& c : cases) {
    const ProcessorVariantChoice choice = SelectProcessorVariant(c.variant, c.features);
    EXPECT_EQ(choice.bAccepted, c.accepted) << c.variant;
    EXPECT_EQ(choice.szRefusal, c.refusal) << c.variant;
  }
}

TEST(ProcessorVariants, OnlyZeroToThreeAreVariants) {
  for (int v : {-1, 4, 100}) {
    const ProcessorVariantChoice choice = SelectProcessorVariant(v, ~0u);
    EXPECT_FALSE(choice.bAccepted);
    EXPECT_NE(choice.szRefusal.find("MPEGEnc: Invalid processor variant"), std::string::npos);
  }
  for (int v = 0; v <= 3; ++v)
    EXPECT_EQ(SelectProcessorVariant(v, ~0u).szRefusal.find("Invalid processor variant"), std::string::npos) << v;
}

}  // namespace
}  // namespace tovik
