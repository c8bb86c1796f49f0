// Feeds the installer's registry value to the installation record's loader and
// the data directories made from it. Checks: a value shorter than the record is
// refused; the texts never run past their fields and round-trip through the
// codec; both directories keep to 259 characters, the user's being the common one
// with at most the user's name added; and every settings file and record file
// the program names from them lies inside its directory.
//
// Input: the user name up to a line feed, then the registry value.

#include <cstring>

#include "base/record_name.h"
#include "framework/framework_records.h"
#include "framework/settings_store.h"
#include "fuzz_support.h"

namespace {

using fuzz::Check;

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const std::string user_name = input.Line(260);
  framework::InstallationRecord record;
  const bool loaded = framework::LoadInstallationRecord(input.Rest(), input.RestSize(), record);
  Check(loaded == (input.RestSize() >= static_cast<size_t>(framework::kInstallationRecordBytes)));
  if (!loaded) return 0;

  Check(record.installation_directory.size() < 260 && record.data_directory.size() < 264);
  Check(record.installation_directory.find('\0') == std::string::npos);
  Check(record.data_directory.find('\0') == std::string::npos);
  uint8_t image[framework::kInstallationRecordBytes];
  framework::EncodeInstallationRecord(record, image);
  const framework::InstallationRecord again = framework::DecodeInstallationRecord(image);
  Check(again.per_user == record.per_user &&
        again.installation_directory == record.installation_directory &&
        again.data_directory == record.data_directory);

  const framework::DataDirectories directories =
      framework::ComputeDataDirectories(record, user_name);
  Check(directories.common.size() <= 259 && directories.user.size() <= 259);
  Check(directories.common == record.data_directory.substr(0, 259));
  if (record.per_user == 0 || user_name.empty())
    Check(directories.user == directories.common);
  else
    Check(directories.user == (directories.common + "\\" + user_name).substr(0, 259));

  framework::SettingsStore store;
  store.SetDirectories(directories.user, directories.common);
  Check(StartsWith(store.PathOf("Options", -1, false), directories.user + "\\"));
  Check(StartsWith(store.PathOf("Service", -1, true), directories.common + "\\"));
  const std::string name(reinterpret_cast<const char*>(input.Rest()) + 16, 8);
  const std::string path = base::RecordFilePath(store.UserDirectory(), name, "flt");
  if (!path.empty()) Check(path == directories.user + "\\" + name + ".flt");
  return 0;
}
