// Feeds arbitrary files to the statistics import and checks what it may do: return
// a count or a failure code, replace only its own statistics file (and only on
// success, with well-formed hour records), leave nothing else behind, and read
// lines that keep the line reader's promises.
//
// Input: one byte choosing the separator, one byte giving the Filter's day start
// hour (its value minus '0', so seeds can be text), the Filter's name up to a line
// feed, then the CSV file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "filters/filter_record.h"
#include "platform/platform.h"
#include "statistics/statistics_csv.h"
#include "statistics/statistics_file.h"

namespace {

namespace fs = std::filesystem;

const char* const kSeparators[] = {",", ";", "\t", "||", " ", "."};
constexpr size_t kMaxNameBytes = 300;

struct Directories {
  fs::path root;  // holds only base and input
  fs::path base;
  fs::path input;
};

Directories& Dirs() {
  static Directories dirs;
  return dirs;
}

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::set<std::string> NamesIn(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

bool WriteFile(const fs::path& path, const uint8_t* bytes, size_t size) {
  platform::File file = platform::File::Create(path.string());
  return file.IsOpen() && file.Write(bytes, static_cast<int64_t>(size)) == int64_t(size);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  platform::File file = platform::File::OpenRead(path);
  uint8_t block[4096];
  int64_t got;
  while (file.IsOpen() && (got = file.Read(block, sizeof(block))) > 0)
    bytes.insert(bytes.end(), block, block + got);
  return bytes;
}

void RemoveAll() {
  std::error_code ignored;
  fs::remove_all(Dirs().root, ignored);
}

// Every call consumes at least one byte until the end; what it hands back is a
// terminated text of at most limit characters without a line end at its end.
void CheckLines(const std::string& path, size_t size, int limit) {
  platform::File file = platform::File::OpenRead(path);
  Check(file.IsOpen());
  statistics::TextFileReader reader(file);
  // Exactly the room the reader is promised, so that the address sanitizer sees
  // any byte written past it.
  std::vector<char> buffer(static_cast<size_t>(limit) + 1);
  for (size_t call = 0; call <= size; ++call) {
    int last = statistics::ReadTextLine(reader, buffer.data(), limit);
    Check(last >= -1 && last < limit);
    Check(buffer[static_cast<size_t>(last + 1)] == '\0');
    if (last >= 0) Check(buffer[last] != '\r' && buffer[last] != '\n');
  }
  Check(reader.NextByte() == -1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The scratch directory the test names (it clears it when the run ends, also
  // after a crash), else one of this process's own in memory.
  std::error_code error;
  Directories& dirs = Dirs();
  if (const char* scratch = std::getenv("FLOWTAB_FUZZ_SCRATCH"); scratch && *scratch) {
    dirs.root = scratch;
  } else {
    fs::path temp = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path(error);
    dirs.root = temp / ("flowtab-import-fuzz-" + std::to_string(::getpid()));
  }
  dirs.base = dirs.root / "base";
  dirs.input = dirs.root / "input";
  fs::remove_all(dirs.root, error);
  fs::create_directories(dirs.base);
  fs::create_directories(dirs.input);
  std::atexit(RemoveAll);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const Directories& dirs = Dirs();
  const std::string separator = kSeparators[data[0] % std::size(kSeparators)];
  filters::FilterConfig filter;
  filter.day_start_hour = static_cast<uint8_t>(data[1] - '0');
  size_t at = 2;
  while (at < size && at - 2 < kMaxNameBytes && data[at] != '\n')
    filter.name.push_back(static_cast<char>(data[at++]));
  if (at < size && data[at] == '\n') ++at;
  const uint8_t* csv = data + at;
  const size_t csv_size = size - at;

  const fs::path input = dirs.input / "input.csv";
  Check(WriteFile(input, csv, csv_size));
  const std::string statistics_path =
      statistics::StatisticsFilePath(dirs.base.string(), filter.name);
  // A statistics file to be kept or replaced, where the name allows one (a long name
  // can pass the record-name rules and still be too long for this file system).
  const uint8_t old_record[statistics::kHourRecordBytes] = {1, 2, 3, 4, 5};
  const bool has_old =
      !statistics_path.empty() && WriteFile(statistics_path, old_record, sizeof(old_record));
  const std::set<std::string> base_before = NamesIn(dirs.base);

  const int result =
      statistics::ImportStatistics(filter, input.string(), dirs.base.string(), separator);

  Check(result >= statistics::kImportWriteFailed);
  if (statistics_path.empty()) Check(result == statistics::kImportUnreadable);
  // Nothing new anywhere: not beside the statistics file, not beside the base.
  Check(NamesIn(dirs.base) == base_before);
  Check(NamesIn(dirs.input) == std::set<std::string>{"input.csv"});
  Check(NamesIn(dirs.root) == (std::set<std::string>{"base", "input"}));
  if (has_old) {
    const std::vector<uint8_t> after = ReadFile(statistics_path);
    if (result > 0) {
      Check(after.size() == static_cast<size_t>(result) * statistics::kHourRecordBytes);
      for (size_t i = 0; i < after.size(); i += statistics::kHourRecordBytes) {
        statistics::HourKey key = statistics::DecodeHourRecord(after.data() + i).key;
        Check(statistics::KeyMonth(key) >= 1 && statistics::KeyMonth(key) <= 12);
        Check(statistics::KeyDay(key) >= 1 && statistics::KeyDay(key) <= 31);
        Check(statistics::KeyHour(key) <= 23);
      }
    } else {
      Check(after == std::vector<uint8_t>(old_record, old_record + sizeof(old_record)));
    }
    platform::DeleteFilePath(statistics_path);
  }

  CheckLines(input.string(), csv_size, 1 + data[1] % statistics::kImportLineLimit);
  return 0;
}
