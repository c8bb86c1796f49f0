#include "framework/framework_records.h"

#include "framework/byte_codec.h"
#include "framework/crc32.h"

namespace framework {
namespace {
constexpr int kMaxDirectoryChars = 259;
}  // namespace

void EncodeAppRecord(const AppRecord& r, uint8_t* image) {
  PutU32(image + 0, r.language);
  PutU32(image + 4, r.layout_version);
  PutU8(image + 8, r.colour_scheme);
  for (int i = 0; i < 4; ++i) PutU32(image + 9 + 4 * i, r.colours[i]);
}

AppRecord DecodeAppRecord(const uint8_t* image) {
  AppRecord r;
  r.language = GetU32(image + 0);
  r.layout_version = GetU32(image + 4);
  r.colour_scheme = GetU8(image + 8);
  for (int i = 0; i < 4; ++i) r.colours[i] = GetU32(image + 9 + 4 * i);
  return r;
}

void EncodeWindowRecord(const WindowRecord& r, uint8_t* image) {
  PutI16(image + 0, r.left);
  PutI16(image + 2, r.top);
  PutU16(image + 4, r.width);
  PutU16(image + 6, r.height);
  PutU32(image + 8, r.flags);
}

WindowRecord DecodeWindowRecord(const uint8_t* image) {
  WindowRecord r;
  r.left = GetI16(image + 0);
  r.top = GetI16(image + 2);
  r.width = GetU16(image + 4);
  r.height = GetU16(image + 6);
  r.flags = GetU32(image + 8);
  return r;
}

InstallationRecord DecodeInstallationRecord(const uint8_t* image) {
  InstallationRecord r;
  r.per_user = GetU16(image + 14);
  r.installation_directory = GetText(image + 16, 260);
  r.data_directory = GetText(image + 276, 264);
  return r;
}

void EncodeInstallationRecord(const InstallationRecord& r, uint8_t* image) {
  for (int i = 0; i < 14; ++i) image[i] = 0;
  PutU16(image + 14, r.per_user);
  PutText(image + 16, 260, r.installation_directory);
  PutText(image + 276, 264, r.data_directory);
}

DataDirectories ComputeDataDirectories(const InstallationRecord& record,
                                       const std::string& user_name) {
  DataDirectories d;
  d.common = record.data_directory.substr(0, kMaxDirectoryChars);
  d.user = d.common;
  if (record.per_user != 0 && !user_name.empty())
    d.user = (d.user + "\\" + user_name).substr(0, kMaxDirectoryChars);
  return d;
}

uint32_t IdentificationValue(const std::string& product_name) {
  // Never 0, which is what a window that does not know the query answers.
  uint32_t value = Crc32(product_name.data(), static_cast<ptrdiff_t>(product_name.size()));
  return value == 0 ? 1 : value;
}

uint32_t OperatingSystemBits(OsPlatform platform, uint32_t major, uint32_t minor) {
  if (platform == OsPlatform::kWindows9x) {
    if (major == 4 && minor == 0) return 1;
    if (major == 4 && minor == 10) return 2;
    if (major == 4 && minor == 90) return 4;
    return 7;
  }
  if (major == 4) return 8;
  if (major == 5 && minor == 0) return 16;
  if (major == 5 && minor == 1) return 32;
  if (major == 5 && minor == 2) return 64;
  return 120;
}

}  // namespace framework
