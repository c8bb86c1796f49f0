// What the fuzz targets share: a check that stops the run with the input kept, a
// scratch directory of the target's own in memory, and whole-file helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace fuzz {

namespace fs = std::filesystem;

// A broken invariant is a crash, so libFuzzer keeps the input that broke it.
inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

inline fs::path& ScratchRoot() {
  static fs::path root;
  return root;
}

inline void RemoveScratch() {
  std::error_code ignored;
  fs::remove_all(ScratchRoot(), ignored);
}

// The directory the test names (it clears it when the run ends, also after a
// crash), else one of this process's own in memory; emptied now and at exit.
inline const fs::path& MakeScratch(const char* target) {
  std::error_code error;
  fs::path& root = ScratchRoot();
  if (const char* scratch = std::getenv("FLOWTAB_FUZZ_SCRATCH"); scratch && *scratch) {
    root = scratch;
  } else {
    fs::path temp = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path(error);
    root = temp / (std::string("flowtab-") + target + "-" + std::to_string(::getpid()));
  }
  fs::remove_all(root, error);
  fs::create_directories(root);
  std::atexit(RemoveScratch);
  return root;
}

// The file system's form of a path as the program builds it (backslashes).
inline fs::path NativePath(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// Empties directory, creating it when missing.
inline void EmptyDirectory(const fs::path& directory) {
  std::error_code ignored;
  fs::remove_all(directory, ignored);
  fs::create_directories(directory);
}

inline bool WriteBytes(const fs::path& path, const uint8_t* bytes, size_t size) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = size == 0 || std::fwrite(bytes, 1, size, file) == size;
  return std::fclose(file) == 0 && ok;
}

inline std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::vector<uint8_t> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  uint8_t block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof(block), file)) > 0)
    bytes.insert(bytes.end(), block, block + got);
  std::fclose(file);
  return bytes;
}

// Every entry below directory, as paths relative to it ("a", "a/b").
inline std::set<std::string> TreeOf(const fs::path& directory) {
  std::set<std::string> names;
  std::error_code error;
  const std::string prefix = directory.string() + "/";
  for (auto it = fs::recursive_directory_iterator(directory, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error))
    names.insert(it->path().string().substr(prefix.size()));
  return names;
}

// Reads input from the front: fixed-size fields, then the rest.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    return v;
  }
  // Bytes up to a line feed (not included; the feed is taken), at most limit.
  std::string Line(size_t limit) {
    std::string text;
    while (at_ < size_ && text.size() < limit && data_[at_] != '\n')
      text.push_back(static_cast<char>(data_[at_++]));
    if (at_ < size_ && data_[at_] == '\n') ++at_;
    return text;
  }
  const uint8_t* Rest() const { return data_ + at_; }
  size_t RestSize() const { return size_ - at_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace fuzz
