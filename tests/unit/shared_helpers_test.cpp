#include <gtest/gtest.h>

#include <vector>

#include "base/binary_search.h"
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

TEST(BinarySearch, FindsEveryKeyAndNothingElse) {
  for (int n = 0; n <= 9; ++n) {
    std::vector<int> keys;
    for (int i = 0; i < n; ++i) keys.push_back(10 * i + 5);
    auto key = [&](int i) { return keys[i]; };
    for (int i = 0; i < n; ++i) EXPECT_EQ(BinarySearch(n, keys[i], key), i) << n;
    for (int missing : {0, 6, 10 * n + 5, 1000}) EXPECT_EQ(BinarySearch(n, missing, key), -1) << n;
  }
}
