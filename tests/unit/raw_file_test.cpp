#include "base/raw_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/platform.h"
#include "temp_directory.h"

namespace {

using testing_support::TempDirectory;

std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// When the new file cannot take the old one's place, the old one stays exactly as it
// was (never rewritten in place, where a short write would leave a torn record),
// the temporary goes, and the result says nothing was written, so that the caller
// writes again at its next save.
TEST(RawFile, RefusedReplaceKeepsTheOldFile) {
  const uint8_t record[4] = {5, 6, 7, 8};

  {
    SCOPED_TRACE("the target is a directory with a file in it");
    TempDirectory dir;
    std::filesystem::create_directory(dir.Native("record.bin"));
    std::ofstream(dir.Native("record.bin/inside")) << "kept";
    EXPECT_EQ(base::WriteRawFile(dir.Child("record.bin"), record, 4), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.Native("record.bin")));
    EXPECT_EQ(FileBytes(dir.Native("record.bin/inside")),
              std::vector<uint8_t>({'k', 'e', 'p', 't'}));
    EXPECT_FALSE(std::filesystem::exists(dir.Native("record.bin.new")));
  }
#ifdef _WIN32
  {
    // The program's own files share reading and writing but not deletion, like
    // many readers: while one is open, nothing can be moved over it.
    SCOPED_TRACE("the target is held open without delete sharing");
    TempDirectory dir;
    const std::string path = dir.Child("record.bin");
    const uint8_t old_record[3] = {1, 2, 3};
    ASSERT_EQ(base::WriteRawFile(path, old_record, 3), 3);
    platform::File reader = platform::File::OpenRead(path);
    ASSERT_TRUE(reader.IsOpen());
    EXPECT_EQ(base::WriteRawFile(path, record, 4), 0);
    EXPECT_EQ(FileBytes(dir.Native("record.bin")), std::vector<uint8_t>({1, 2, 3}));
    EXPECT_FALSE(std::filesystem::exists(dir.Native("record.bin.new")));
    reader.Close();
    // The next save goes through.
    EXPECT_EQ(base::WriteRawFile(path, record, 4), 4);
    EXPECT_EQ(FileBytes(dir.Native("record.bin")), std::vector<uint8_t>({5, 6, 7, 8}));
  }
#endif
}

// Truncate is how a cut-short append is undone: it shrinks, never grows. A failed
// file operation leaves its reason for the caller, once.
TEST(RawFile, TruncateShrinksOnlyAndFailuresSayWhy) {
  TempDirectory dir;
  platform::File file = platform::File::OpenReadWrite(dir.Child("record.bin"), true);
  ASSERT_TRUE(file.IsOpen());
  ASSERT_EQ(file.Write("abcdefgh", 8), 8);
  EXPECT_TRUE(file.Truncate(5));
  EXPECT_FALSE(file.Truncate(9));
  EXPECT_EQ(file.Size(), 5);
  file.Close();
  EXPECT_EQ(FileBytes(dir.Native("record.bin")), std::vector<uint8_t>({'a', 'b', 'c', 'd', 'e'}));

  platform::TakeFileFailure();
  EXPECT_FALSE(platform::File::Create(dir.Child("missing\\record.bin")).IsOpen());
  EXPECT_EQ(platform::TakeFileFailure(), platform::FileFailure::kOther);
  EXPECT_EQ(platform::TakeFileFailure(), platform::FileFailure::kNone);
}

}  // namespace
