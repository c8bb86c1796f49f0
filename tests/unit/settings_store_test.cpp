#include "framework/settings_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "temp_directory.h"

using base::ReadRawFile;
using base::WriteRawFile;
using framework::SettingsFileName;
using framework::SettingsStore;
using testing_support::TempDirectory;

namespace {

std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(SettingsFileName, StemAndIndex) {
  struct Case {
    const char* stem;
    int index;
    const char* expected;
  } cases[] = {{"Win", 1024, "Win1024.dcf"},
               {"Win", 0, "Win0.dcf"},
               {"Running", -1, "Running.dcf"},
               {"App", 0, "App0.dcf"},
               {"Options", -1, "Options.dcf"}};
  for (const Case& c : cases) EXPECT_EQ(SettingsFileName(c.stem, c.index), c.expected);
}

TEST(SettingsStore, DirectoryRule) {
  SettingsStore store;
  store.SetDirectories("D\\user", "D");
  EXPECT_EQ(store.PathOf("App", 0, false), "D\\user\\App0.dcf");
  EXPECT_EQ(store.PathOf("Service", -1, true), "D\\Service.dcf");
  // In service mode everything lives in the common directory.
  store.SetServiceMode(true);
  EXPECT_EQ(store.PathOf("App", 0, false), "D\\App0.dcf");
}

TEST(RawFile, ShortLongAndMissingFiles) {
  TempDirectory dir;
  const std::string path = dir.Child("record.bin");
  uint8_t buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), 0xAA);
  EXPECT_EQ(ReadRawFile(path, buffer, 8), 0);  // missing
  EXPECT_EQ(buffer[0], 0xAA);

  const uint8_t three[3] = {1, 2, 3};
  ASSERT_EQ(WriteRawFile(path, three, 3), 3);
  EXPECT_EQ(ReadRawFile(path, nullptr, 0), 3);  // a null buffer gives the size
  EXPECT_EQ(ReadRawFile(path, buffer, 8), 3);   // short: the rest stays as it was
  EXPECT_EQ(buffer[2], 3);
  EXPECT_EQ(buffer[3], 0xAA);

  const uint8_t ten[10] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  ASSERT_EQ(WriteRawFile(path, ten, 10), 10);
  uint8_t four[4] = {};
  EXPECT_EQ(ReadRawFile(path, four, 4), 4);  // long: only the record's size
  EXPECT_EQ(four[3], 6);

  // A shorter write replaces the file whole, and leaves no temporary behind.
  ASSERT_EQ(WriteRawFile(path, three, 3), 3);
  EXPECT_EQ(FileBytes(dir.Native("record.bin")), std::vector<uint8_t>({1, 2, 3}));
  EXPECT_FALSE(std::filesystem::exists(dir.Native("record.bin.new")));
}

TEST(RawFile, WriteCreatesMissingDirectories) {
  TempDirectory dir;
  const std::string path = dir.Child("a\\b\\c\\file.dcf");
  const uint8_t byte = 7;
  ASSERT_EQ(WriteRawFile(path, &byte, 1), 1);
  EXPECT_EQ(FileBytes(dir.Native("a/b/c/file.dcf")), std::vector<uint8_t>({7}));

  // Deleting the data directory and saving again recreates it.
  std::filesystem::remove_all(dir.Native("a"));
  SettingsStore store;
  store.SetDirectories(dir.Child("a\\user"), dir.Child("a"));
  EXPECT_TRUE(store.Write("Options", -1, &byte, 1));
  EXPECT_TRUE(store.Write("Service", -1, &byte, 1, true));
  EXPECT_TRUE(std::filesystem::exists(dir.Native("a/user/Options.dcf")));
  EXPECT_TRUE(std::filesystem::exists(dir.Native("a/Service.dcf")));
  uint8_t read = 0;
  EXPECT_EQ(store.Read("Options", -1, &read, 1), 1);
  EXPECT_EQ(read, 7);
}

TEST(RawFile, UnwritablePathWritesNothing) {
  TempDirectory dir;
  // A file stands where a directory of the path should be.
  const uint8_t byte = 1;
  ASSERT_EQ(WriteRawFile(dir.Child("blocker"), &byte, 1), 1);
  EXPECT_EQ(WriteRawFile(dir.Child("blocker\\inside.dcf"), &byte, 1), 0);
}
