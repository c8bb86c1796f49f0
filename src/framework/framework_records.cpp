#include "framework/framework_records.h"

#include "base/byte_codec.h"
#include "base/crc32.h"

namespace framework {
namespace {
constexpr int kMaxDirectoryChars = 259;
}  // namespace

void EncodeAppRecord(const AppRecord& r, uint8_t* image) {
  base::PutU32(image + 0, r.language);
  base::PutU32(image + 4, r.layout_version);
  base::PutU8(image + 8, r.colour_scheme);
  for (int i = 0; i < 4; ++i) base::PutU32(image + 9 + 4 * i, r.colours[i]);
}

AppRecord DecodeAppRecord(const uint8_t* image) {
  AppRecord r;
  r.language = base::GetU32(image + 0);
  r.layout_version = base::GetU32(image + 4);
  r.colour_scheme = base::GetU8(image + 8);
  for (int i = 0; i < 4; ++i) r.colours[i] = base::GetU32(image + 9 + 4 * i);
  return r;
}

void EncodeWindowRecord(const WindowRecord& r, uint8_t* image) {
  base::PutI16(image + 0, r.left);
  base::PutI16(image + 2, r.top);
  base::PutU16(image + 4, r.width);
  base::PutU16(image + 6, r.height);
  base::PutU32(image + 8, r.flags);
}

WindowRecord DecodeWindowRecord(const uint8_t* image) {
  WindowRecord r;
  r.left = base::GetI16(image + 0);
  r.top = base::GetI16(image + 2);
  r.width = base::GetU16(image + 4);
  r.height = base::GetU16(image + 6);
  r.flags = base::GetU32(image + 8);
  return r;
}

InstallationRecord DecodeInstallationRecord(const uint8_t* image) {
  InstallationRecord r;
  r.per_user = base::GetU16(image + 14);
  r.installation_directory = base::GetText(image + 16, 260);
  r.data_directory = base::GetText(image + 276, 264);
  return r;
}

bool LoadInstallationRecord(const uint8_t* value, size_t bytes, InstallationRecord& record) {
  if (value == nullptr || bytes < static_cast<size_t>(kInstallationRecordBytes)) return false;
  record = DecodeInstallationRecord(value);
  return true;
}

void EncodeInstallationRecord(const InstallationRecord& r, uint8_t* image) {
  for (int i = 0; i < 14; ++i) image[i] = 0;
  base::PutU16(image + 14, r.per_user);
  base::PutText(image + 16, 260, r.installation_directory);
  base::PutText(image + 276, 264, r.data_directory);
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
  uint32_t value = base::Crc32(product_name.data(), static_cast<ptrdiff_t>(product_name.size()));
  return value == 0 ? 1 : value;
}

}  // namespace framework
