// Whole-file records: the raw read and write every record file goes through.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace base {

// What one save could not write: how many files, and the first of them with the
// reason. Each failure is also named in a line of debug output.
struct SaveFailures {
  int count = 0;
  std::string first_path;
  platform::FileFailure first_reason = platform::FileFailure::kNone;

  bool Any() const { return count > 0; }
  // Notes that path was not written, for the reason of the file operation that
  // failed last on this thread (platform::TakeFileFailure).
  void Note(const std::string& path);
};

// A few words for the log: "the disk is full", "the folder is read-only", ...
const char* FileFailureWords(platform::FileFailure failure);

// Bytes read (at most size), 0 when the file cannot be opened; with a null buffer,
// the file's size. The rest of the buffer stays as it was.
int64_t ReadRawFile(const std::string& path, void* buffer, int64_t size);

// Replaces the file whole with size bytes of buffer, creating missing directories.
// The bytes go to a temporary file beside it first, which then takes the file's
// place in one step, so a crash never leaves a half-written record behind.
// Returns the bytes written; 0 when the file cannot be created or replaced, and
// then the old file, if any, is as it was and no temporary file stays behind.
// private_file: only this user, the administrators and the system may change the
// new file (platform::File::CreatePrivate), whatever its folder lets others do.
int64_t WriteRawFile(const std::string& path, const void* buffer, int64_t size,
                     bool private_file = false);

// Creates directory with all its missing parents; true when it exists afterwards.
bool CreateDirectoryPath(const std::string& directory);

}  // namespace base
