/*
 * Checks fixed-size byte images of the application, window and installation records, and three
 * small rules next to them: where user data goes, which bits stand for a Windows version, and how
 * a name becomes a number. The record tests encode into a local buffer, look at chosen bytes and
 * decode again, so they pin both the offsets and the round trip.
 */
#include "framework/framework_records.h"

#include "base/os_bits.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace framework;

TEST(AppRecord, DefaultsAndLayout) {
  uint8_t image[kAppRecordBytes];
  EncodeAppRecord(AppRecord(), image);
  const uint8_t expected[kAppRecordBytes] = {0,    0,    0,    0, 0, 0, 0, 0, 0xFF,
                                             0x18, 0x6E, 0xEE, 0, 0, 0, 0, 0, 0xFF,
                                             0xAD, 0x55, 0,    0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(image, expected, kAppRecordBytes), 0);
  AppRecord custom;
  custom.language = 1;
  custom.layout_version = 3;
  custom.colour_scheme = 2;
  custom.colours = {1, 2, 3, 4};
  EncodeAppRecord(custom, image);
  // Each field is probed at its first byte. The four colours start at byte 9 and take four bytes
  // each, so the last one is at 9 + 3 * 4 = 21.
  EXPECT_EQ(image[0], 1);
  EXPECT_EQ(image[4], 3);
  EXPECT_EQ(image[8], 2);
  EXPECT_EQ(image[21], 4);
  EXPECT_EQ(DecodeAppRecord(image), custom);
}

TEST(WindowRecord, ShortFileKeepsTheProgramsFlags) {
  WindowRecord defaults;
  defaults.flags = 0x10000000;
  uint8_t image[kWindowRecordBytes];
  EncodeWindowRecord(defaults, image);
  // A file of 8 bytes overwrites position and size only.
  WindowRecord stored{-5, 7, 300, 200, 0x123};
  uint8_t file[kWindowRecordBytes];
  EncodeWindowRecord(stored, file);
  std::memcpy(image, file, 8);
  WindowRecord read = DecodeWindowRecord(image);
  EXPECT_EQ(read.left, -5);
  EXPECT_EQ(read.top, 7);
  EXPECT_EQ(read.width, 300);
  EXPECT_EQ(read.height, 200);
  // The flags lie past the 8 copied bytes, so the default survives and the 0x123 of the stored
  // record must not appear.
  EXPECT_EQ(read.flags, 0x10000000u);
}

TEST(InstallationRecord, DirectoriesPerUser) {
  uint8_t image[kInstallationRecordBytes];
  InstallationRecord record;
  record.per_user = 1;
  record.installation_directory = "C:\\Program Files\\Flowtab";
  record.data_directory = "C:\\ProgramData\\Flowtab";
  EncodeInstallationRecord(record, image);
  EXPECT_EQ(image[14], 1);
  EXPECT_EQ(image[16], 'C');
  EXPECT_EQ(image[276], 'C');
  InstallationRecord read = DecodeInstallationRecord(image);
  EXPECT_EQ(read.installation_directory, record.installation_directory);

  DataDirectories d = ComputeDataDirectories(read, "ann");
  EXPECT_EQ(d.user, "C:\\ProgramData\\Flowtab\\ann");
  EXPECT_EQ(d.common, "C:\\ProgramData\\Flowtab");
  // An empty user name adds no subdirectory and no trailing backslash, and with per_user 0 the
  // name is ignored.
  EXPECT_EQ(ComputeDataDirectories(read, "").user, "C:\\ProgramData\\Flowtab");
  read.per_user = 0;
  EXPECT_EQ(ComputeDataDirectories(read, "ann").user, "C:\\ProgramData\\Flowtab");

  // Unterminated fields are never read beyond: they give what a write would have
  // left in them, one character less than their width.
  std::memset(image + 276, 'x', 264);
  EXPECT_EQ(DecodeInstallationRecord(image).data_directory.size(), 263u);
  // The decoded 263 characters are cut again here, to 259.
  EXPECT_EQ(ComputeDataDirectories(DecodeInstallationRecord(image), "").common.size(), 259u);
}

TEST(OperatingSystemBits, VersionTable) {
  struct Case {
    base::OsPlatform platform;
    uint32_t major, minor, bits;
  } cases[] = {{base::OsPlatform::kWindows9x, 4, 0, 1},   {base::OsPlatform::kWindows9x, 4, 10, 2},
               {base::OsPlatform::kWindows9x, 4, 90, 4},  {base::OsPlatform::kWindows9x, 4, 3, 7},
               {base::OsPlatform::kWindowsNt, 4, 0, 8},   {base::OsPlatform::kWindowsNt, 5, 0, 16},
               {base::OsPlatform::kWindowsNt, 5, 1, 32},  {base::OsPlatform::kWindowsNt, 5, 2, 64},
               {base::OsPlatform::kWindowsNt, 10, 0, 120}};
  for (const Case& c : cases)
    EXPECT_EQ(base::OperatingSystemBits(c.platform, c.major, c.minor), c.bits)
        << c.major << "." << c.minor;
}

TEST(IdentificationValue, SameNameSameValue) {
  EXPECT_EQ(IdentificationValue("Flowtab"), IdentificationValue(std::string("Flowtab")));
  EXPECT_NE(IdentificationValue("Flowtab"), IdentificationValue("Other"));
  EXPECT_NE(IdentificationValue("Flowtab"), 0u);
}
