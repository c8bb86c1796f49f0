// The program's entry in the Windows service list: the key the service manager
// reads at boot, naming Service.exe as the image and this program as the one the
// service runs.
#pragma once

#include <string>

namespace options {

// Under HKEY_LOCAL_MACHINE.
inline constexpr char kServicesKey[] = "System\\CurrentControlSet\\Services";
inline constexpr char kServiceParametersKey[] = "Parameters";
// In the parameters subkey: the full path of the program the service runs.
inline constexpr char kServiceApplicationValue[] = "Application";
inline constexpr char kServiceExecutable[] = "Service.exe";
inline constexpr char kServiceDescription[] = "Flowtab and monitor";
// Own process, allowed to show windows on the user's desktop.
inline constexpr unsigned long kServiceType = 0x110;
inline constexpr unsigned long kServiceAutoStart = 2;
inline constexpr unsigned long kServiceErrorNormal = 1;

// "System\CurrentControlSet\Services\<service name>".
inline std::string ServiceKeyPath(const std::string& service_name) {
  return std::string(kServicesKey) + "\\" + service_name;
}

// The service executable in the installation directory, in quotes: the service
// manager takes the value as a command line, and an unquoted path with a blank
// ("C:\Program Files\...") would be tried as "C:\Program.exe" first.
std::string ServiceImagePath(const std::string& installation_directory);

// Writes the whole entry, values in their fixed order; false at the first value
// or key that cannot be written (what was written before stays).
bool WriteServiceEntry(const std::string& product_name, const std::string& installation_directory,
                       const std::string& application_path);

// Deletes the key with all its subkeys; true when no entry remains.
bool DeleteServiceEntry(const std::string& product_name);

// The full path of the running program's own file; empty when it cannot be had.
std::string OwnModulePath();

// register_entry: writes the entry for this program as installed (true when it
// was written completely). Otherwise removes it and answers false.
bool RegisterService(bool register_entry);

}  // namespace options
