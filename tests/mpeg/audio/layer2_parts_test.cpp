// The Layer II encoder's parts on their own: scale factors, their
// transmission patterns, the bit allocation and sample quantisation.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "mpeg/audio/bit_allocation.h"
#include "mpeg/audio/layer2_frame_writer.h"
#include "mpeg/audio/layer2_tables.h"
#include "mpeg/audio/scale_factors.h"
#include "mpeg/mux/bit_writer.h"
#include "platform/messages/scripted_backend.h"

namespace {

using namespace tovik;

TEST(ScaleFactors, IndexIsTheSmallestValueThatCovers) {
  EXPECT_EQ(ScaleFactorIndex(0.0), 62);
  EXPECT_EQ(ScaleFactorIndex(1.0), 3);         // exactly a table value
  EXPECT_EQ(ScaleFactorIndex(1.0000001), 2);
  EXPECT_EQ(ScaleFactorIndex(0.99), 3);
  EXPECT_EQ(ScaleFactorIndex(2.0), 0);
  EXPECT_EQ(ScaleFactorIndex(2.5), 0);         // beyond the table: the largest
  EXPECT_EQ(ScaleFactorIndex(kScaleFactors[62] * 1.01), 61);
}

TEST(ScaleFactors, TransmissionPatterns) {
  struct Case {
    std::array<int, 3> in;
    int scfsi;
    std::array<int, 3> sent;
  } cases[] = {
      {{10, 20, 30}, 0, {10, 20, 30}},  // 123: all differ a lot
      {{10, 20, 21}, 3, {10, 20, 20}},  // 122
      {{10, 20, 18}, 3, {10, 18, 18}},  // 133
      {{20, 21, 40}, 1, {20, 20, 40}},  // 113
      {{20, 21, 22}, 2, {20, 20, 20}},  // 111
      {{20, 20, 20}, 2, {20, 20, 20}},  // 111
      {{22, 21, 21}, 2, {21, 21, 21}},  // 222
      {{20, 20, 19}, 2, {19, 19, 19}},  // 333
      {{20, 22, 21}, 2, {20, 20, 20}},  // 444: the smaller of the outer two
      {{30, 20, 19}, 3, {30, 19, 19}},  // 133 from the d1 >= 3 row
  };
  for (const auto& c : cases) {
    int scf[3] = {c.in[0], c.in[1], c.in[2]};
    EXPECT_EQ(SelectScfsi(scf), c.scfsi) << c.in[0] << " " << c.in[1] << " " << c.in[2];
    EXPECT_EQ((std::array<int, 3>{scf[0], scf[1], scf[2]}), c.sent) << c.in[0] << " " << c.in[1] << " " << c.in[2];
    // What is sent never has a smaller value than what it stands for.
    for (int part = 0; part < 3; ++part) EXPECT_LE(scf[part], c.in[part]);
  }
}

TEST(BitAllocation, SpendsWithinTheBudgetWorstRatioFirst) {
  const AllocationTable& table = kAllocationTableB;  // 224 kbit/s at 44.1 kHz
  EXPECT_EQ(AllocationCodeBits(table), 2 * (11 * 4 + 12 * 3 + 7 * 2));
  double smr[kChannels][kSubbands];
  int scfsi[kChannels][kSubbands] = {};
  for (int ch = 0; ch < kChannels; ++ch)
    for (int sb = 0; sb < kSubbands; ++sb) smr[ch][sb] = -50.0;
  smr[1][5] = 40.0;  // one pair clearly needs bits
  int allocation[kChannels][kSubbands];

  // Room for exactly one step of that pair: 3 scale factors, scfsi and 12 grouped 5-bit codes.
  const int firstStep = 2 + 3 * 6 + 12 * 5;
  EXPECT_EQ(AllocateBits(table, smr, scfsi, firstStep, allocation), firstStep);
  for (int ch = 0; ch < kChannels; ++ch)
    for (int sb = 0; sb < kSubbands; ++sb) EXPECT_EQ(allocation[ch][sb], ch == 1 && sb == 5 ? 1 : 0);

  // Ties go to the lowest subband, then channel 0.
  for (int ch = 0; ch < kChannels; ++ch)
    for (int sb = 0; sb < kSubbands; ++sb) smr[ch][sb] = 10.0;
  EXPECT_EQ(AllocateBits(table, smr, scfsi, firstStep, allocation), firstStep);
  for (int ch = 0; ch < kChannels; ++ch)
    for (int sb = 0; sb < kSubbands; ++sb) EXPECT_EQ(allocation[ch][sb], ch == 0 && sb == 0 ? 1 : 0);

  // The first step pays for the scale factors the pair's scfsi sends.
  EXPECT_EQ(AllocateBits(table, smr, scfsi, firstStep - 1, allocation), 0);
  scfsi[1][0] = 2;  // one scale factor
  EXPECT_EQ(AllocateBits(table, smr, scfsi, firstStep - 1, allocation), 2 + 6 + 12 * 5);
  EXPECT_EQ(allocation[1][0], 1);
  EXPECT_EQ(allocation[0][0], 0);

  // A big budget is never overspent and fills every pair up to its highest code.
  const int spent = AllocateBits(table, smr, scfsi, 100000, allocation);
  EXPECT_LE(spent, 100000);
  for (int sb = 0; sb < kSubbands; ++sb)
    EXPECT_EQ(allocation[0][sb], sb < table.subbandLimit ? (1 << table.allocBits[sb]) - 1 : 0) << sb;
}

TEST(FrameWriter, SamplesAtTheirScaleFactorStayInRange) {
  // A quotient of exactly +1 maps one code past the highest level; it must
  // be held at the highest, or a grouped code spills into its neighbours.
  ScriptedMessageBackend messages;
  static double samples[kChannels][kPartsPerFrame][kSlotsPerPart][kSubbands];
  for (auto& part : samples[0])
    for (auto& slot : part) slot[3] = 1.0;
  Layer2FrameContent content{};
  content.table = &kAllocationTableB;
  content.samples = samples;
  for (int ch = 0; ch < kChannels; ++ch)
    for (int sb = 0; sb < kSubbands; ++sb) {
      content.allocation[ch][sb] = 0;
      content.scfsi[ch][sb] = 0;
      for (int part = 0; part < kPartsPerFrame; ++part) content.scaleFactor[ch][part][sb] = 3;  // 1.0
    }
  content.allocation[0][3] = 1;  // 3 levels, grouped in 5 bits
  content.scfsi[0][3] = 2;

  BitWriter writer;
  ASSERT_TRUE(writer.open());
  const int frameBits = 731 * 8;
  WriteLayer2Frame(writer, Layer2Header{11, 0, 0}, content, frameBits);
  writer.flush();
  ASSERT_EQ(writer.bitCount(), frameBits);
  std::vector<uint8_t> frame(731);
  ASSERT_EQ(writer.takeBytes(frame.data(), 731), 731);

  auto bitsAt = [&frame](int bit, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i, ++bit) v = v << 1 | ((frame[bit / 8] >> (7 - bit % 8)) & 1);
    return v;
  };
  // Header, allocation codes, one scfsi, one scale factor, then the 12 groups.
  const int samplesStart = 32 + AllocationCodeBits(kAllocationTableB) + 2 + 6;
  EXPECT_EQ(bitsAt(32 + 2 * (4 + 4 + 4), 4), 1);
  EXPECT_EQ(bitsAt(samplesStart - 8, 2), 2);
  EXPECT_EQ(bitsAt(samplesStart - 6, 6), 3);
  for (int group = 0; group < 12; ++group) EXPECT_EQ(bitsAt(samplesStart + 5 * group, 5), 26) << group;
  EXPECT_EQ(bitsAt(samplesStart + 60, 32), 0);
}

}  // namespace
