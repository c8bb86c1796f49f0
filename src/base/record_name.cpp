#include "base/record_name.h"

#include <cctype>
#include <cstring>

namespace base {

namespace {

// Windows opens these as devices whatever directory or extension follows them, so
// a record called "NUL" would be written nowhere and "CON" to the console.
bool IsDeviceStem(const std::string& name) {
  // The device test looks at the part before the first dot (or a stream's colon),
  // without the blanks before it; Windows drops trailing dots and blanks too.
  size_t end = name.find_first_of(".:");
  if (end == std::string::npos) end = name.size();
  while (end > 0 && name[end - 1] == ' ') --end;
  std::string stem;
  for (size_t i = 0; i < end; ++i)
    stem += static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" || stem == "CONIN$" ||
      stem == "CONOUT$")
    return true;
  if (stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0)) {
    unsigned char c = static_cast<unsigned char>(stem[3]);
    // Digits 1-9 and the superscripts 1, 2, 3 of the ANSI code page.
    return (c >= '1' && c <= '9') || c == 0xB9 || c == 0xB2 || c == 0xB3;
  }
  return false;
}

}  // namespace

bool IsSafeRecordName(const std::string& name) {
  if (name.empty() || name.size() >= static_cast<size_t>(kRecordNameBytes)) return false;
  if (name == "." || name == "..") return false;
  for (char ch : name) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return false;
    if (std::strchr("\\/:*?\"<>|", ch) != nullptr) return false;
  }
  return !IsDeviceStem(name);
}

bool NamesDevice(const std::string& path) {
  // "\\.\" and "\\?\" reach the object namespace, where the devices are; the
  // program's own files never need either, whichever slashes they are written with.
  if (path.size() >= 4 && (path[0] == '\\' || path[0] == '/') &&
      (path[1] == '\\' || path[1] == '/') && (path[2] == '.' || path[2] == '?') &&
      (path[3] == '\\' || path[3] == '/'))
    return true;
  // "\\??\" is the same namespace as the native API spells it.
  if (path.compare(0, 4, "\\??\\") == 0) return true;
  const size_t cut = path.find_last_of("\\/");
  std::string last = cut == std::string::npos ? path : path.substr(cut + 1);
  // A drive-relative "C:COM1" names the device as well.
  if (cut == std::string::npos && last.size() > 2 && last[1] == ':') last = last.substr(2);
  return IsDeviceStem(last);
}

int LongestRecordName(const std::string& directory) {
  constexpr int kLongestPath = 259;
  constexpr int kLongestFileName = 255;
  constexpr int kSuffix = 8;  // ".ext.new"
  int longest = kLongestPath - static_cast<int>(directory.size()) - 1 - kSuffix;
  if (longest > kLongestFileName - kSuffix) longest = kLongestFileName - kSuffix;
  if (longest > kRecordNameBytes - 1) longest = kRecordNameBytes - 1;
  return longest > 0 ? longest : 0;
}

std::string RecordFilePath(const std::string& directory, const std::string& name,
                           const std::string& extension) {
  if (!IsSafeRecordName(name)) return {};
  return directory + "\\" + name + "." + extension;
}

}  // namespace base
