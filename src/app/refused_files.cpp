#include "app/refused_files.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "base/crc32.h"
#include "framework/settings_store.h"

namespace app {
namespace {

constexpr char kRefusedStem[] = "Refused";
constexpr int kRefusedRecordBytes = 4;

}  // namespace

std::vector<RefusedFile>& RefusedFiles() {
  static std::vector<RefusedFile> refused;
  return refused;
}

void Refuse(const std::string& name, Refusal reason) {
  RefusedFiles().push_back({name, reason});
}

std::string RefusedFilesMessage(const base::StringTable& strings, const std::string& folder,
                                const std::vector<RefusedFile>& refused) {
  if (refused.empty()) return {};
  const char* format = strings.GetText(kRefusedFilesText, 0);
  if (!format) return {};
  std::string lines;
  for (const RefusedFile& file : refused) {
    const char* because = strings.GetText(kRefusedFilesText, static_cast<int>(file.reason));
    if (!because) continue;
    char line[800];
    std::snprintf(line, sizeof line, because, file.name.c_str());
    lines += "\n";
    lines += line;
  }
  std::vector<char> text(std::string(format).size() + folder.size() + lines.size() + 1);
  std::snprintf(text.data(), text.size(), format, folder.c_str(), lines.c_str());
  return text.data();
}

uint32_t RefusedListValue(const std::vector<RefusedFile>& refused) {
  if (refused.empty()) return 0;
  std::vector<std::string> entries;
  for (const RefusedFile& file : refused)
    entries.push_back(std::to_string(static_cast<int>(file.reason)) + ":" + file.name);
  std::sort(entries.begin(), entries.end());
  std::string joined;
  for (const std::string& entry : entries) joined += entry + '\n';
  const uint32_t value = base::Crc32(joined.data(), static_cast<ptrdiff_t>(joined.size()));
  return value == 0 ? 1 : value;  // 0 stands for nothing refused
}

std::string TakeRefusedFilesMessage(const base::StringTable& strings, const std::string& folder) {
  const uint32_t value = RefusedListValue(RefusedFiles());
  uint8_t stored[kRefusedRecordBytes] = {};
  framework::Settings().Read(kRefusedStem, -1, stored, kRefusedRecordBytes);
  const uint32_t told = static_cast<uint32_t>(stored[0]) | static_cast<uint32_t>(stored[1]) << 8 |
                        static_cast<uint32_t>(stored[2]) << 16 |
                        static_cast<uint32_t>(stored[3]) << 24;
  if (value == told) return {};
  const uint8_t image[kRefusedRecordBytes] = {
      static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
      static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  framework::Settings().Write(kRefusedStem, -1, image, kRefusedRecordBytes);
  return RefusedFilesMessage(strings, folder, RefusedFiles());
}

}  // namespace app
