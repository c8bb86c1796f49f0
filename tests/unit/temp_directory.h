// A fresh directory for one test, removed with everything in it afterwards.
// Paths use backslashes, as the program builds them.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

namespace testing_support {

class TempDirectory {
 public:
  TempDirectory() {
    // Shared by all instances in the process, so two directories alive at once get different
    // names; the process id keeps parallel test programs apart.
    static std::atomic<int> counter{0};
    auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0;; ++attempt) {
      auto candidate = base / ("flowtab-test-" + std::to_string(Pid()) + "-" +
                               std::to_string(counter++) + "-" + std::to_string(attempt));
      // Returns false when the directory already exists, for example left by an earlier run, and
      // the loop tries another name. Other errors throw, so the loop does not spin on them.
      if (std::filesystem::create_directory(candidate)) {
        native_ = candidate;
        break;
      }
    }
    path_ = native_.string();
#ifdef _WIN32
    for (char& c : path_)
      if (c == '/') c = '\\';
#endif
  }
  ~TempDirectory() {
    // The overload with an error code is used so that a file still held open cannot make the
    // destructor throw.
    std::error_code ignored;
    std::filesystem::remove_all(native_, ignored);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::string& Path() const {
    return path_;
  }
  // Joins with a backslash on every platform; Native turns such relative paths back for
  // std::filesystem.
  std::string Child(const std::string& name) const {
    return path_ + "\\" + name;
  }
  // The same file as the native library sees it.
  std::filesystem::path Native(const std::string& relative) const {
    std::string converted = relative;
    for (char& c : converted)
      if (c == '\\') c = '/';
    return native_ / converted;
  }

 private:
  static long Pid();
  std::filesystem::path native_;
  std::string path_;
};

}  // namespace testing_support

#ifdef _WIN32
extern "C" __declspec(dllimport) unsigned long __stdcall GetCurrentProcessId();
inline long testing_support::TempDirectory::Pid() {
  return static_cast<long>(GetCurrentProcessId());
}
#else
#include <unistd.h>
inline long testing_support::TempDirectory::Pid() {
  return static_cast<long>(getpid());
}
#endif
