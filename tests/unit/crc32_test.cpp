#include "base/crc32.h"

#include <gtest/gtest.h>

TEST(Crc32, CheckValue) {
  EXPECT_EQ(base::Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(base::Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(base::Crc32("", 0), 0u);
}
