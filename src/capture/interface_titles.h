// Readable titles for the interfaces: the IP helper's description of the adapter
// with the same hardware address, else the registry entry the system keeps for it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/adapter_info.h"
#include "capture/interface_list.h"

namespace capture {

inline constexpr uint32_t kRegistryValueBytes = 260;

// Read access to HKEY_LOCAL_MACHINE.
class RegistryReader {
 public:
  virtual ~RegistryReader() = default;
  // The text of value under key, at most 260 bytes; false when either is missing.
  virtual bool ReadText(const std::string& key, const std::string& value, std::string& text) = 0;
  // The name of subkey number index of key; false past the last one.
  virtual bool SubkeyName(const std::string& key, uint32_t index, std::string& name) = 0;
};

// Each entry takes the description of the first record whose six address bytes
// equal its hardware address.
void AssignTitlesByAddress(InterfaceList& list,
                           const std::vector<AdapterDescription>& descriptions);

// Entries still without a title look in the registry, where the operating-system
// bits say the system keeps adapter names.
void AssignTitlesFromRegistry(InterfaceList& list, uint32_t os_bits, RegistryReader& registry);

#ifdef _WIN32
// The system's registry and operating-system bits.
std::unique_ptr<RegistryReader> OpenSystemRegistry();
uint32_t SystemOperatingSystemBits();
#endif

}  // namespace capture
