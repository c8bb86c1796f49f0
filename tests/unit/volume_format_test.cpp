/*
 * Checks how a byte count is written as text in a fixed or an adaptive unit, with either byte or
 * bit unit names. Each case is formatted under two number formats that swap the roles of point and
 * comma. The unit names are read from the process-wide string table, so the fixture registers the
 * program's texts before each test.
 */
#include "base/volume_format.h"

#include <gtest/gtest.h>

#include "app/program_texts.h"
#include "base/string_table.h"

namespace {

using base::FormatVolume;

constexpr uint64_t kKB = uint64_t{1} << 10;
constexpr uint64_t kMB = uint64_t{1} << 20;
constexpr uint64_t kGB = uint64_t{1} << 30;
constexpr uint64_t kTB = uint64_t{1} << 40;
// All 64 bits set, 18446744073709551615. Adding to it before dividing would wrap, so it tests the
// rounding at the top of the range.
constexpr uint64_t kMax = ~uint64_t{0};

// The second string is the decimal sign and the third the thousands separator; 3 is the group
// size, and the flag keeps the zero in "0.5".
const platform::NumberFormat kPoint = {",", ".", ",", 3, true};
const platform::NumberFormat kComma = {";", ",", ".", 3, true};

class VolumeFormatTest : public ::testing::Test {
 protected:
  // Unit names come from the program's texts; registering again is harmless.
  void SetUp() override { base::Strings().RegisterTables(0, app::ProgramTextTable(), nullptr); }
};

struct Case {
  uint64_t value;
  // A number outside the known units is allowed and is treated as adaptive.
  int unit;
  bool show_unit;
  // Changes the unit's name and not the number: 1234567 stays 1,234,567 whether it is called Bytes
  // or Bits.
  bool bits;
  const char* point;  // with kPoint
  const char* comma;  // with kComma
};

TEST_F(VolumeFormatTest, EveryUnitInBothLocales) {
  // In the 0.9 gb row the integer division comes first: kGB / 20 is 53687091, times 19 is
  // 1020054729, just under 0.95 GB, so it rounds down. The adaptive unit is chosen before
  // rounding, which is why kMB - 1 reads 1,024.0 KB and not 1.0 MB.
  const Case cases[] = {
      // Bytes: grouped integer, no decimals.
      {0, base::kUnitBytes, true, false, "0 Bytes", "0 Bytes"},
      {999, base::kUnitBytes, true, false, "999 Bytes", "999 Bytes"},
      {1000, base::kUnitBytes, false, false, "1,000", "1.000"},
      {1234567, base::kUnitBytes, true, false, "1,234,567 Bytes", "1.234.567 Bytes"},
      {1234567, base::kUnitBytes, true, true, "1,234,567 Bits", "1.234.567 Bits"},
      {kMax, base::kUnitBytes, false, false, "18,446,744,073,709,551,615",
       "18.446.744.073.709.551.615"},
      // KB to TB: one decimal, rounded half up.
      {1536, base::kUnitKilobytes, true, false, "1.5 KB", "1,5 KB"},
      {1536, base::kUnitKilobytes, false, false, "1.5", "1,5"},
      {1536, base::kUnitKilobytes, true, true, "1.5 kb", "1,5 kb"},
      {0, base::kUnitKilobytes, true, false, "0.0 KB", "0,0 KB"},
      {255, base::kUnitKilobytes, false, false, "0.2", "0,2"},  // 0.249
      {256, base::kUnitKilobytes, false, false, "0.3", "0,3"},  // 0.25 exactly
      {kMB - 1, base::kUnitKilobytes, false, false, "1,024.0", "1.024,0"},
      {kMB + kMB / 2, base::kUnitMegabytes, true, false, "1.5 MB", "1,5 MB"},
      {kMB + kMB / 2, base::kUnitMegabytes, true, true, "1.5 mb", "1,5 mb"},
      {3 * kGB, base::kUnitGigabytes, true, false, "3.0 GB", "3,0 GB"},
      {kGB / 20 * 19, base::kUnitGigabytes, true, true, "0.9 gb", "0,9 gb"},
      {1234 * kTB + kTB / 2, base::kUnitTerabytes, true, false, "1,234.5 TB", "1.234,5 TB"},
      {1234 * kTB + kTB / 2, base::kUnitTerabytes, true, true, "1,234.5 tb", "1.234,5 tb"},
      {kMax, base::kUnitTerabytes, true, false, "16,777,216.0 TB", "16.777.216,0 TB"},
      {kMax, base::kUnitKilobytes, false, false, "18,014,398,509,481,984.0",
       "18.014.398.509.481.984,0"},
      // Adaptive always shows its unit.
      {kMB - 1, base::kUnitAdaptive, false, false, "1,024.0 KB", "1.024,0 KB"},
      {kMB, base::kUnitAdaptive, false, false, "1.0 MB", "1,0 MB"},
      {kGB - 1, base::kUnitAdaptive, true, false, "1,024.0 MB", "1.024,0 MB"},
      {kGB, base::kUnitAdaptive, true, false, "1.0 GB", "1,0 GB"},
      {kTB, base::kUnitAdaptive, true, false, "1.0 TB", "1,0 TB"},
      {kTB, base::kUnitAdaptive, true, true, "1.0 tb", "1,0 tb"},
      {500, base::kUnitAdaptive, true, false, "0.5 KB", "0,5 KB"},
      {0, base::kUnitAdaptive, false, false, "0.0 KB", "0,0 KB"},
      {kMax, base::kUnitAdaptive, true, false, "16,777,216.0 TB", "16.777.216,0 TB"},
      // A unit outside the list reads as Adaptive.
      {kMB, 9, false, false, "1.0 MB", "1,0 MB"},
      {kMB, -1, false, false, "1.0 MB", "1,0 MB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatVolume(c.value, c.unit, c.show_unit, c.bits, kPoint), c.point)
        << c.value << " unit " << c.unit;
    EXPECT_EQ(FormatVolume(c.value, c.unit, c.show_unit, c.bits, kComma), c.comma)
        << c.value << " unit " << c.unit;
  }
}

TEST_F(VolumeFormatTest, GroupingAndLeadingZero) {
  platform::NumberFormat format = kPoint;
  // A group size of 0 turns the separators off, for whole numbers and for those with a decimal.
  format.grouping = 0;
  EXPECT_EQ(FormatVolume(1234567, base::kUnitBytes, false, false, format), "1234567");
  EXPECT_EQ(FormatVolume(1234567 * kKB, base::kUnitKilobytes, true, false, format), "1234567.0 KB");

  format.grouping = 4;
  format.thousands_separator = "'";
  // Groups are counted from the right, so 9 digits leave a group of one in front. The 8 digits
  // below fill two groups exactly and must not begin with a separator.
  EXPECT_EQ(FormatVolume(123456789, base::kUnitBytes, false, false, format), "1'2345'6789");
  EXPECT_EQ(FormatVolume(12345678, base::kUnitBytes, false, false, format), "1234'5678");

  format = kPoint;
  // Drops the zero only in front of a decimal sign: 512 bytes are .5 KB, while a plain 0 in bytes
  // keeps its digit.
  format.leading_zero = false;
  EXPECT_EQ(FormatVolume(512, base::kUnitKilobytes, true, false, format), ".5 KB");
  EXPECT_EQ(FormatVolume(1536, base::kUnitKilobytes, true, false, format), "1.5 KB");
  EXPECT_EQ(FormatVolume(0, base::kUnitBytes, false, false, format), "0");
}

TEST_F(VolumeFormatTest, DefaultUsesProgramNumberFormat) {
  // The program's format is shared by the whole process and changed here through a reference, so
  // it is put back at the end for the tests that follow.
  platform::NumberFormat saved = base::ProgramNumberFormat();
  base::ProgramNumberFormat() = kComma;
  EXPECT_EQ(FormatVolume(1234 * kTB + kTB / 2, base::kUnitTerabytes, true, false), "1.234,5 TB");
  base::ProgramNumberFormat() = kPoint;
  EXPECT_EQ(FormatVolume(1234567, base::kUnitBytes, true, true), "1,234,567 Bits");
  base::ProgramNumberFormat() = saved;
}

}  // namespace
