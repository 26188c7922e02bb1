/*
 * Tests LargePageBlock as a bump allocator over one mapped region. Take returns null until Map
 * succeeds, then hands out 64-byte-aligned pieces in order until the region is used up. Holds
 * tells whether an address lies inside the region, and Unmap ends both.
 */
#include "base/large_page_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

using tovik::LargePageBlock;

TEST(LargePageBlock, HandsOutAlignedPiecesUntilItIsFull) {
  LargePageBlock block;
  EXPECT_EQ(block.Take(1), nullptr);  // not mapped
  ASSERT_TRUE(block.Map(3 << 20));    // rounded up to two large pages
  char* first = static_cast<char*>(block.Take(100));
  char* second = static_cast<char*>(block.Take(4096));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 0u);
  // A 100-byte piece still moves the next one on by 128, the next multiple of 64.
  EXPECT_EQ(second - first, 128);
  std::memset(first, 0x5A, 100);
  std::memset(second, 0xA5, 4096);
  EXPECT_EQ(first[99], 0x5A);
  EXPECT_TRUE(block.Holds(second + 4095));
  EXPECT_EQ(block.Take(size_t{4} << 20), nullptr);  // more than is left
  // What is left of the two pages after 128 + 4096 bytes is taken exactly, so nothing remains for
  // the Take(1) that follows.
  char* rest = static_cast<char*>(block.Take((size_t{4} << 20) - 128 - 4096));
  ASSERT_NE(rest, nullptr);
  rest[(size_t{4} << 20) - 128 - 4096 - 1] = 1;  // the last byte is usable
  EXPECT_EQ(block.Take(1), nullptr);
  int outside = 0;
  EXPECT_FALSE(block.Holds(&outside));
  block.Unmap();
  EXPECT_FALSE(block.Holds(first));
  EXPECT_EQ(block.Take(1), nullptr);
}

TEST(LargePageBlock, RefusesWhatCannotBeMapped) {
  LargePageBlock block;
  EXPECT_FALSE(block.Map(0));
  EXPECT_FALSE(block.Map(SIZE_MAX - 100));
  EXPECT_EQ(block.Take(1), nullptr);
}

}  // namespace
