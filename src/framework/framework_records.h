// The framework's own small records: the application record ("App0.dcf"), the
// window record ("Win<id>.dcf") and the installation record the installer writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace framework {

inline constexpr int kAppRecordBytes = 25;
inline constexpr int kWindowRecordBytes = 12;
inline constexpr int kInstallationRecordBytes = 540;
inline constexpr int kRunningRecordBytes = 4;
inline constexpr int kServiceRecordBytes = 1;

inline constexpr uint8_t kSchemeNone = 0;
inline constexpr uint8_t kSchemeDefault = 1;
inline constexpr uint8_t kSchemeCustom = 2;
inline constexpr uint8_t kSchemeNotChosen = 0xFF;

struct AppRecord {
  uint32_t language = 0;
  uint32_t layout_version = 0;
  uint8_t colour_scheme = kSchemeNotChosen;
  // COLORREF values: custom background, (unused), custom focus, custom text.
  std::array<uint32_t, 4> colours{0xEE6E18, 0, 0x55ADFF, 0};
  bool operator==(const AppRecord&) const = default;
};
void EncodeAppRecord(const AppRecord& record, uint8_t* image);
AppRecord DecodeAppRecord(const uint8_t* image);

struct WindowRecord {
  int16_t left = 0;
  int16_t top = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t flags = 0;
  bool operator==(const WindowRecord&) const = default;
};
void EncodeWindowRecord(const WindowRecord& record, uint8_t* image);
WindowRecord DecodeWindowRecord(const uint8_t* image);

struct InstallationRecord {
  uint16_t per_user = 0;
  std::string installation_directory;
  std::string data_directory;
};
InstallationRecord DecodeInstallationRecord(const uint8_t* image);
// The record from the installer's registry value of bytes bytes: false when the
// value is shorter than the record; a longer one gives its first 540 bytes.
bool LoadInstallationRecord(const uint8_t* value, size_t bytes, InstallationRecord& record);
void EncodeInstallationRecord(const InstallationRecord& record, uint8_t* image);

struct DataDirectories {
  std::string user;
  std::string common;
};
// Both start as the record's data directory; a per-user installation appends a
// backslash and the logged-on user's name (when known) to the user directory.
DataDirectories ComputeDataDirectories(const InstallationRecord& record,
                                       const std::string& user_name);

// The 32-bit value every framework window of this program answers to the
// identification query, derived from the product name.
uint32_t IdentificationValue(const std::string& product_name);

}  // namespace framework
