// The register-held bit gatherer of the slices and of the coefficient codes
// made ahead: any mix of codes and strings, from any position in the
// writer, arrives in order.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bit_strings.h"
#include "mpeg/video/bit_accumulator.h"

using videotest::WrittenBits;

namespace {

// A bit string as words, most significant bit first, zero after its end.
std::vector<uint64_t> Words(const std::string& bits) {
  std::vector<uint64_t> words((bits.size() + 63) / 64 + 1, 0);
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') words[i / 64] |= uint64_t{1} << (63 - i % 64);
  return words;
}

// One code (1..32 bits) or one string.
struct Step {
  bool string;
  std::string bits;
};

template <class Accumulator>
void Feed(Accumulator& out, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    if (step.string) {
      const std::vector<uint64_t> words = Words(step.bits);
      out.putString(words.data(), static_cast<int>(step.bits.size()));
    } else {
      out.put(static_cast<uint32_t>(std::stoul(step.bits, nullptr, 2)), static_cast<int>(step.bits.size()));
    }
  }
}

TEST(BitAccumulator, CodesAndStringsArriveInOrderFromAnyOffset) {
  std::mt19937 rng(7);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<Step> steps;
    std::string expected;
    for (int n = uniform(1, 30); n > 0; --n) {
      Step step{uniform(0, 2) == 0, ""};
      const int length = step.string ? (uniform(0, 4) == 0 ? 64 * uniform(1, 3) : uniform(1, 300)) : uniform(1, 32);
      for (int i = 0; i < length; ++i) step.bits += uniform(0, 1) ? '1' : '0';
      expected += step.bits;
      steps.push_back(step);
    }

    const int lead = uniform(0, 40);  // bits already in the writer
    const std::string written = WrittenBits([&](BitWriter& writer) {
      for (int i = 0; i < lead; ++i) writer.putBits(1, 1);
      tovik::WriterBits out(writer);
      Feed(out, steps);
    });
    ASSERT_EQ(written, std::string(lead, '1') + expected) << "trial " << trial;

    std::vector<uint64_t> memory(expected.size() / 64 + 2, ~uint64_t{0});
    tovik::CodePacker packer(memory.data());
    Feed(packer, steps);
    const int bits = packer.finish();
    ASSERT_EQ(bits, static_cast<int>(expected.size())) << "trial " << trial;
    std::string packed;
    for (int i = 0; i < bits; ++i) packed += (memory[i / 64] >> (63 - i % 64)) & 1 ? '1' : '0';
    EXPECT_EQ(packed, expected) << "trial " << trial;
    // The bits after the end are zero, as a string must be.
    if (bits % 64) {
      EXPECT_EQ(memory[bits / 64] << (bits % 64), 0u) << "trial " << trial;
    }
  }
}

}  // namespace
