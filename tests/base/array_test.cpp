/*
 * Tests _Array: growth by a fixed step with the new room zeroed, ordered insert and remove with
 * range checks, Clear dropping storage without destroying items, and copies and moves that stay
 * independent. Items copies an array into a vector so whole contents can be compared at once.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/array.h"

namespace {

std::vector<int> Items(const _Array<int>& array) { return {array.begin(), array.end()}; }

}  // namespace

TEST(Array, GrowsByItsStepAndZeroFillsTheNewRoom) {
  _Array<int> array(17);
  EXPECT_EQ(array.GrowBy(), 17u);
  EXPECT_EQ(array.Capacity(), 0u);
  // Add returns the new item's index; the first 17 adds fill exactly one step of room, up from 0
  // before any add.
  for (int i = 0; i < 17; ++i) EXPECT_EQ(array.Add(i * 10), i);
  EXPECT_EQ(array.Capacity(), 17u);
  array.Add(170);
  // The 18th item takes a second step of room, 17 + 17 = 34, which leaves indexes 18 to 33 spare
  // for the zero checks below.
  EXPECT_EQ(array.Capacity(), 34u);
  EXPECT_EQ(array.Count(), 18u);
  EXPECT_EQ(array[17], 170);
  // The unused room past the count is zero.
  EXPECT_EQ(array.begin()[18], 0);
  EXPECT_EQ(array.begin()[33], 0);
}

TEST(Array, InsertAndRemoveKeepTheOrder) {
  _Array<int> array(1);
  array.Add(1);
  array.Add(3);
  EXPECT_TRUE(array.Insert(1, 2));
  EXPECT_TRUE(array.Insert(0, 0));
  EXPECT_TRUE(array.Insert(4, 4));  // at the count: appends
  // The array holds 5 items by now, so index 9 is past the count; the insert is refused and the
  // contents stay as they were.
  EXPECT_FALSE(array.Insert(9, 9));
  EXPECT_EQ(Items(array), (std::vector<int>{0, 1, 2, 3, 4}));
  array.Remove(2);
  EXPECT_EQ(Items(array), (std::vector<int>{0, 1, 3, 4}));
  array.Remove(4);  // invalid index: ignored
  // The cast gives the largest uint32_t, which is also out of range and leaves the contents
  // unchanged.
  array.Remove(static_cast<uint32_t>(-1));
  EXPECT_EQ(Items(array), (std::vector<int>{0, 1, 3, 4}));
  array.Remove(0);
  array.Remove(2);
  EXPECT_EQ(Items(array), (std::vector<int>{1, 3}));
}

TEST(Array, ClearFreesTheStorageButNotTheItems) {
  int* owned = new int(7);
  _Array<int*> array(512);
  array.Add(owned);
  array.Clear();
  EXPECT_EQ(array.Count(), 0u);
  EXPECT_EQ(array.Capacity(), 0u);
  EXPECT_EQ(*owned, 7);  // still alive: the array never destroys items
  delete owned;
}

TEST(Array, CopiesAreIndependent) {
  _Array<int> a(3);
  a.Add(1);
  a.Add(2);
  _Array<int> b = a;
  b[0] = 9;
  b.Add(3);
  EXPECT_EQ(Items(a), (std::vector<int>{1, 2}));
  EXPECT_EQ(Items(b), (std::vector<int>{9, 2, 3}));
  EXPECT_EQ(b.GrowBy(), 3u);
  _Array<int> c(1);
  c = std::move(b);
  EXPECT_EQ(Items(c), (std::vector<int>{9, 2, 3}));
  // The moved-from array is left with no items.
  EXPECT_EQ(b.Count(), 0u);
}
