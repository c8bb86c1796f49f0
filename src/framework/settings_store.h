// The framework's small "dcf" settings files with their directory rule.
#pragma once

#include <cstdint>
#include <string>

#include "base/raw_file.h"

namespace framework {

// "App0.dcf", "Win1024.dcf", "Options.dcf" (index -1: the stem alone).
std::string SettingsFileName(const std::string& stem, int index);

class SettingsStore {
 public:
  void SetDirectories(const std::string& user_directory, const std::string& common_directory);
  void SetServiceMode(bool service) { service_ = service; }
  bool ServiceMode() const { return service_; }
  const std::string& UserDirectory() const { return user_directory_; }
  const std::string& CommonDirectory() const { return common_directory_; }

  // The full path of a settings file: the common directory in service mode or
  // when common is set, else the user directory.
  std::string PathOf(const std::string& stem, int index, bool common) const;

  // Bytes read, 0 when the file does not exist; a null buffer gives the size.
  int64_t Read(const std::string& stem, int index, void* buffer, int64_t size,
               bool common = false) const;
  // Failures are silent; the result says whether the whole record was written.
  bool Write(const std::string& stem, int index, const void* buffer, int64_t size,
             bool common = false) const;

 private:
  std::string user_directory_;
  std::string common_directory_;
  bool service_ = false;
};

// The program's one settings store; the application sets its directories at start.
SettingsStore& Settings();

}  // namespace framework
