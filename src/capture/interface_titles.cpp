#include "capture/interface_titles.h"

#include <cctype>
#include <cstring>

#include "base/byte_codec.h"
#include "base/text_compare.h"

namespace capture {
namespace {

const char* const kWindows9xClassKey = "SYSTEM\\CurrentControlSet\\Services\\Class\\Net\\";
const char* const kNetworkCardsKey =
    "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards";
const char* const kNetworkConnectionsKey =
    "SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\";
const char* const kWanAdapterName = "\\DEVICE\\NDISWANIP";
const char* const kWanTitle = "WAN Network Interface";
// "\DEVICE\" in front of the adapter's own identifier.
constexpr size_t kDevicePrefixLength = 8;
// The pcap library puts this before the GUID; the registry knows the GUID alone.
const char* const kPcapDevicePrefix = "NPF_";

constexpr uint32_t kOsWindows95 = 1;
constexpr uint32_t kOsWindows98 = 2;
constexpr uint32_t kOsWindowsMe = 4;
constexpr uint32_t kOsWindowsNt4 = 8;

void SetTitle(Interface& entry, const std::string& title) {
  base::PutText(reinterpret_cast<uint8_t*>(entry.title), kInterfaceTitleBytes, title);
}

std::string Identifier(const std::string& name) {
  return name.size() > kDevicePrefixLength ? name.substr(kDevicePrefixLength) : std::string();
}

std::string TitleOnNt4(const std::string& name, RegistryReader& registry) {
  std::string service = Identifier(name);
  std::string subkey;
  for (uint32_t index = 0; registry.SubkeyName(kNetworkCardsKey, index, subkey); ++index) {
    std::string key = std::string(kNetworkCardsKey) + "\\" + subkey;
    std::string service_name;
    if (!registry.ReadText(key, "ServiceName", service_name)) continue;
    if (!base::SameTextIgnoringCase(service_name, service)) continue;
    std::string title;
    registry.ReadText(key, "Title", title);
    return title;
  }
  return {};
}

std::string TitleOnNt5(const std::string& name, RegistryReader& registry) {
  std::string title;
  if (base::SameTextIgnoringCase(name, kWanAdapterName)) title = kWanTitle;
  std::string identifier = Identifier(name);
  size_t prefix = std::strlen(kPcapDevicePrefix);
  if (identifier.size() > prefix &&
      base::SameTextIgnoringCase(identifier.substr(0, prefix), kPcapDevicePrefix))
    identifier.erase(0, prefix);
  if (identifier.empty()) return title;
  std::string connection_name;
  if (registry.ReadText(kNetworkConnectionsKey + identifier + "\\Connection", "Name",
                        connection_name))
    title = connection_name;
  return title;
}

}  // namespace

void AssignTitlesByAddress(InterfaceList& list,
                           const std::vector<AdapterDescription>& descriptions) {
  for (Interface& entry : list) {
    for (const AdapterDescription& description : descriptions) {
      if (std::memcmp(description.address, entry.mac_address, kMacAddressBytes) != 0) continue;
      SetTitle(entry, description.description);
      break;
    }
  }
}

void AssignTitlesFromRegistry(InterfaceList& list, uint32_t os_bits, RegistryReader& registry) {
  for (Interface& entry : list) {
    if (entry.title[0] != 0) continue;
    std::string name =
        base::GetText(reinterpret_cast<const uint8_t*>(entry.name), kInterfaceNameBytes);
    std::string title;
    if (os_bits == kOsWindows95 || os_bits == kOsWindows98 || os_bits == kOsWindowsMe) {
      registry.ReadText(kWindows9xClassKey + name, "DriverDesc", title);
    } else if (os_bits == kOsWindowsNt4) {
      title = TitleOnNt4(name, registry);
    } else {
      title = TitleOnNt5(name, registry);
    }
    SetTitle(entry, title);
  }
}

}  // namespace capture
