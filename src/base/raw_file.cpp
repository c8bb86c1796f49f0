#include "base/raw_file.h"

#include "platform/platform.h"

namespace base {
namespace {

constexpr int kVisibilityRetries = 10;
constexpr uint32_t kVisibilityWaitMs = 100;

std::string ParentOf(const std::string& path) {
  size_t cut = path.find_last_of('\\');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// A drive ("C:") or an empty prefix names no directory we can create.
bool IsRootPrefix(const std::string& path) {
  return path.empty() || (path.size() == 2 && path[1] == ':');
}

}  // namespace

void SaveFailures::Note(const std::string& path) {
  platform::FileFailure reason = platform::TakeFileFailure();
  // A refusal of our own (a name that cannot be a file) has no system reason.
  if (reason == platform::FileFailure::kNone) reason = platform::FileFailure::kOther;
  if (count++ == 0) {
    first_path = path;
    first_reason = reason;
  }
  platform::DebugOutput("Flowtab: " + path + " could not be saved (" + FileFailureWords(reason) +
                        "); the file is left as it was");
}

const char* FileFailureWords(platform::FileFailure failure) {
  switch (failure) {
    case platform::FileFailure::kNone:
      return "no failure";
    case platform::FileFailure::kDiskFull:
      return "the disk is full";
    case platform::FileFailure::kReadOnly:
      return "the folder is read-only";
    case platform::FileFailure::kAccessDenied:
      return "access is denied";
    case platform::FileFailure::kIsFolder:
      return "a folder stands in the file's place";
    case platform::FileFailure::kOther:
      break;
  }
  return "the file cannot be written";
}

int64_t ReadRawFile(const std::string& path, void* buffer, int64_t size) {
  platform::File file = platform::File::OpenRead(path);
  if (!file.IsOpen()) return 0;
  if (!buffer) {
    int64_t bytes = file.Size();
    return bytes < 0 ? 0 : bytes;
  }
  int64_t got = file.Read(buffer, size);
  return got < 0 ? 0 : got;
}

bool CreateDirectoryPath(const std::string& directory) {
  if (directory.empty() || platform::DirectoryExists(directory)) return true;
  // Walk up to the deepest level that exists, then create each missing one.
  std::string existing = directory;
  while (!IsRootPrefix(existing) && !platform::DirectoryExists(existing)) {
    existing = ParentOf(existing);
  }
  if (!IsRootPrefix(existing) && !platform::DirectoryExists(existing)) return false;
  size_t position = existing.size();
  while (position < directory.size()) {
    size_t next = directory.find('\\', position + 1);
    if (next == std::string::npos) next = directory.size();
    std::string level = directory.substr(0, next);
    position = next;
    if (level.empty() || level.back() == ':') continue;
    if (platform::DirectoryExists(level)) continue;
    if (!platform::CreateDirectoryLevel(level)) return false;
    // A new directory on a network or slow volume may take a moment to appear.
    int tries = 0;
    while (!platform::DirectoryExists(level) && tries++ < kVisibilityRetries)
      platform::SleepMilliseconds(kVisibilityWaitMs);
    if (!platform::DirectoryExists(level)) return false;
  }
  return platform::DirectoryExists(directory);
}

int64_t WriteRawFile(const std::string& path, const void* buffer, int64_t size, bool private_file) {
  std::string temporary = path + ".new";
  auto create = [&] {
    return private_file ? platform::File::CreatePrivate(temporary)
                        : platform::File::Create(temporary);
  };
  platform::File file = create();
  if (!file.IsOpen()) {
    std::string directory = ParentOf(path);
    if (directory.empty() || platform::DirectoryExists(directory) ||
        !CreateDirectoryPath(directory))
      return 0;
    file = create();
    if (!file.IsOpen()) return 0;
  }
  int64_t written = file.Write(buffer, size);
  bool complete = written == size && file.Flush();
  file.Close();
  if (!complete) {
    platform::DeleteFilePath(temporary);
    return 0;
  }
  if (platform::RenameOver(temporary, path)) return written;
  // Refused (on Windows, a reader holding the target without delete sharing).
  // Writing it in place could be cut short and leave a torn record, so the old
  // file stays whole and the caller's next save tries again.
  platform::DeleteFilePath(temporary);
  return 0;
}

}  // namespace base
