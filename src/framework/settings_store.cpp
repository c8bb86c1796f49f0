/*
 * Turns a stem and an index into a file path and hands whole records to the raw file helpers. Each
 * call builds its path afresh from the stored directories and mode, so SetDirectories must run
 * before the first Read or Write.
 */
#include "framework/settings_store.h"

#include "platform/platform.h"

namespace framework {
namespace {

constexpr size_t kMaxPathChars = 259;

}  // namespace

std::string SettingsFileName(const std::string& stem, int index) {
  std::string name = stem;
  // Only -1 drops the number: stem "Win" with 0 gives "Win0.dcf".
  if (index != -1) name += std::to_string(index);
  return name + ".dcf";
}

void SettingsStore::SetDirectories(const std::string& user_directory,
                                   const std::string& common_directory) {
  // A longer directory is cut silently, not rejected.
  user_directory_ = user_directory.substr(0, kMaxPathChars);
  common_directory_ = common_directory.substr(0, kMaxPathChars);
}

std::string SettingsStore::PathOf(const std::string& stem, int index, bool common) const {
  const std::string& directory = (service_ || common) ? common_directory_ : user_directory_;
  return directory + "\\" + SettingsFileName(stem, index);
}

int64_t SettingsStore::Read(const std::string& stem, int index, void* buffer, int64_t size,
                            bool common) const {
  return base::ReadRawFile(PathOf(stem, index, common), buffer, size);
}

bool SettingsStore::Write(const std::string& stem, int index, const void* buffer, int64_t size,
                          bool common) const {
  // A partial write counts as failure too.
  return base::WriteRawFile(PathOf(stem, index, common), buffer, size) == size;
}

SettingsStore& Settings() {
  // Constructed on the first call, then shared by all callers.
  static SettingsStore store;
  return store;
}

}  // namespace framework
