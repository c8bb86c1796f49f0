#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/binary_search.h"
#include "base/byte_codec.h"
#include "base/growable_array.h"

using base::BinarySearch;
using base::GrowableArray;

TEST(GrowableArray, InsertGrowsByWholeStepsAndReturnsIndex) {
  GrowableArray<int> array;
  EXPECT_EQ(array.Capacity(), 0);
  int values[20];
  for (int i = 0; i < 20; ++i) values[i] = i;
  EXPECT_EQ(array.Insert(0, values, 17), 0);
  EXPECT_EQ(array.Capacity(), 32);  // two steps of 16 for 17 elements
  EXPECT_EQ(array.Insert(5, values, 0), -1);
  EXPECT_EQ(array.Insert(5, values, -3), -1);
  int marker = 100;
  EXPECT_EQ(array.Insert(5, &marker, 1), 5);
  EXPECT_EQ(array.Count(), 18);
  EXPECT_EQ(array[4], 4);
  EXPECT_EQ(array[5], 100);
  EXPECT_EQ(array[6], 5);  // the tail moved up
  EXPECT_EQ(array.Append(7), 18);

  array.Remove(0, 2);
  EXPECT_EQ(array[0], 2);
  EXPECT_EQ(array.Count(), 17);
  ASSERT_TRUE(array.Resize(4));  // smaller: elements beyond it are dropped
  EXPECT_EQ(array.Count(), 4);
  EXPECT_EQ(array[3], 100);
}

TEST(GrowableArray, ElementsThatOwnWhatTheyHoldAreMovedIn) {
  GrowableArray<std::unique_ptr<int>> array(2);
  for (int i = 0; i < 5; ++i) {
    // In front, so that every insert moves the tail and some grow the storage.
    auto element = std::make_unique<int>(i);
    int* held = element.get();
    ASSERT_EQ(array.Insert(0, std::move(element)), 0);
    EXPECT_EQ(element, nullptr);
    EXPECT_EQ(array[0].get(), held);
  }
  EXPECT_EQ(array.Append(std::make_unique<int>(9)), 5);
  array.Remove(1);
  ASSERT_EQ(array.Count(), 5);
  for (int i = 0; i < 5; ++i) ASSERT_NE(array[i], nullptr) << i;
  EXPECT_EQ(*array[0], 4);
  EXPECT_EQ(*array[1], 2);
  EXPECT_EQ(*array[3], 0);
  EXPECT_EQ(*array[4], 9);
}

TEST(BinarySearch, FindsEveryKeyAndNothingElse) {
  for (int n = 0; n <= 9; ++n) {
    std::vector<int> keys;
    for (int i = 0; i < n; ++i) keys.push_back(10 * i + 5);
    auto key = [&](int i) { return keys[i]; };
    for (int i = 0; i < n; ++i) EXPECT_EQ(BinarySearch(n, keys[i], key), i) << n;
    for (int missing : {0, 6, 10 * n + 5, 1000}) EXPECT_EQ(BinarySearch(n, missing, key), -1) << n;
  }
}

TEST(TextField, ReadsWhatAWriteLeavesEvenWithoutItsZero) {
  struct Case {
    std::vector<uint8_t> field;
    std::string text;
  } cases[] = {
      {{'a', 'b', 0, 'c'}, "ab"},
      {{0, 'x', 'y', 'z'}, ""},
      // Damaged: no zero in the field. A write keeps room for one.
      {{'a', 'b', 'c', 'd'}, "abc"},
  };
  for (const Case& c : cases) {
    const std::string text = base::GetText(c.field.data(), c.field.size());
    EXPECT_EQ(text, c.text);
    std::vector<uint8_t> again(c.field.size());
    base::PutText(again.data(), again.size(), text);
    EXPECT_EQ(base::GetText(again.data(), again.size()), text);
  }
}
