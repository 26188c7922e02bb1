// The shared buffer's ownership rules and the aligned-block registry.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/aligned_alloc.h"
#include "base/frame_layout.h"
#include "media/buffer_ptr.h"

TEST(BufferPtr, CopiesShareAndTheLastHolderFrees) {
  _bufferPtr<char> first(16);
  ASSERT_EQ(first.Count(), 16);
  EXPECT_EQ(first.RefCount(), 1);
  first[3] = 'x';
  {
    _bufferPtr<char> second = first;
    EXPECT_EQ(second.Data(), first.Data());
    EXPECT_EQ(first.RefCount(), 2);
    _bufferPtr<char> third;
    third = second;
    EXPECT_EQ(first.RefCount(), 3);
    EXPECT_EQ(third[3], 'x');
  }
  EXPECT_EQ(first.RefCount(), 1);
  first = first;  // self-assignment keeps the storage
  EXPECT_EQ(first[3], 'x');
}

TEST(BufferPtr, AssigningReleasesTheTargetsOldStorage) {
  _bufferPtr<char> a(8);
  _bufferPtr<char> b(4);
  _bufferPtr<char> keepB = b;
  EXPECT_EQ(b.RefCount(), 2);
  b = a;
  EXPECT_EQ(keepB.RefCount(), 1);
  EXPECT_EQ(a.RefCount(), 2);
  EXPECT_EQ(b.Count(), 8);
}

TEST(BufferPtr, ProducerReplacesOnlyATooSmallBufferByOneOfExactSize) {
  _bufferPtr<char> buffer(100);
  _bufferPtr<char> holder = buffer;
  char* old = buffer.Data();
  ASSERT_TRUE(buffer.EnsureSize(50));
  EXPECT_EQ(buffer.Data(), old);  // never shrinks
  ASSERT_TRUE(buffer.EnsureSize(101));
  EXPECT_NE(buffer.Data(), old);
  EXPECT_EQ(buffer.Count(), 101);
  EXPECT_EQ(buffer.RefCount(), 1);
  EXPECT_EQ(holder.RefCount(), 1);  // the other holder keeps the old storage
  EXPECT_EQ(holder.Count(), 100);
}

TEST(BufferPtr, MovedFromBufferIsEmpty) {
  _bufferPtr<unsigned short> a(4);
  _bufferPtr<unsigned short> b = std::move(a);
  EXPECT_TRUE(a.Empty());
  EXPECT_EQ(a.RefCount(), 0);
  EXPECT_EQ(b.RefCount(), 1);
}

TEST(FrameLayout, FrameOfCifIsExactlyWidthTimesHeightTimesFour) {
  EXPECT_EQ(tovik::FrameBytes(352, 288), 405504);
  EXPECT_EQ(tovik::FrameStride(352), 1408);
}

TEST(AlignedAlloc, BlocksAreAlignedAndSized) {
  void* p = AlignedAlloc(100);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  EXPECT_EQ(AlignedSize(p), 100u);
  std::fill_n(static_cast<char*>(p), 100, 1);
  EXPECT_EQ(AlignedSize(nullptr), 0u);
  int unknown = 0;
  EXPECT_EQ(AlignedSize(&unknown), 0u);
  AlignedFree(&unknown);  // ignored
  AlignedFree(nullptr);
  AlignedFree(p);
  EXPECT_EQ(AlignedSize(p), 0u);
}

TEST(AlignedAlloc, RegistryRefusesTheBlockBeyondItsLimitAndReusesFreedRows) {
  const size_t before = tovik::AlignedBlockCount();
  std::vector<void*> blocks;
  for (size_t i = before; i < tovik::kAlignedRegistryRows; ++i) {
    void* p = AlignedAlloc(i % 7 + 1);
    ASSERT_NE(p, nullptr) << i;
    blocks.push_back(p);
  }
  EXPECT_EQ(AlignedAlloc(1), nullptr);
  // Freeing a block in the middle moves the later rows down; they stay known.
  void* middle = blocks[blocks.size() / 2];
  AlignedFree(middle);
  EXPECT_EQ(AlignedSize(blocks.back()), (tovik::kAlignedRegistryRows - 1) % 7 + 1);
  void* again = AlignedAlloc(5);
  EXPECT_NE(again, nullptr);
  EXPECT_EQ(AlignedAlloc(1), nullptr);
  blocks[blocks.size() / 2] = again;
  for (void* p : blocks) AlignedFree(p);
  EXPECT_EQ(tovik::AlignedBlockCount(), before);
}
