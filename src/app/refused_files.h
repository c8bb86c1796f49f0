// Files the start did not use, and telling the user about them once: a record
// file that was not loaded, a statistics file that is a folder, a details log
// that names a device. Told again only when the list changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/string_table.h"

namespace app {

inline constexpr int kRefusedFilesText = 3060;

// Why; the values are the sub-indexes of their texts in kRefusedFilesText.
enum class Refusal : uint8_t {
  kDeviceName = 1,  // the name is a device's (COM1.flt): never opened
  kWrongSize = 2,   // shorter than a record
  kUnreadable = 3,  // the system refused to open it
  kBadName = 4,     // neither the name inside nor the file's own can be a file name
  kFolder = 5,      // a folder stands where a Filter's statistics file belongs
  kDeviceLog = 6,   // the details log's path names a device; logging to a file is off
};

struct RefusedFile {
  std::string name;  // as the user finds it: the file name, or the log's whole path
  Refusal reason;
};

// What this start refused, filled by LoadAll; cleared by it first.
std::vector<RefusedFile>& RefusedFiles();
void Refuse(const std::string& name, Refusal reason);

// The message listing refused, from kRefusedFilesText, naming folder; empty when
// refused is empty.
std::string RefusedFilesMessage(const base::StringTable& strings, const std::string& folder,
                                const std::vector<RefusedFile>& refused);

// The value that stands for refused in the settings file "Refused.dcf": 0 for
// nothing refused, else a CRC-32 of the list in a fixed order, the same for the
// same files and reasons whatever order the folder listed them in.
uint32_t RefusedListValue(const std::vector<RefusedFile>& refused);

// The message to show at this start, or empty when nothing is refused or the
// same list was told at an earlier start; records what it returns in
// "Refused.dcf", so a list is told once and a changed one again.
std::string TakeRefusedFilesMessage(const base::StringTable& strings, const std::string& folder);

}  // namespace app
