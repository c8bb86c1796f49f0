// The IP helper's adapter list ("GetAdaptersInfo", loaded at run time when the
// system has it): descriptions for interface titles, hardware addresses and media
// for adapters that the pcap library names by GUID. The records are plain data;
// the source that reads them exists in Windows builds only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace capture {

struct AdapterDescription {
  std::string adapter_name;  // the adapter's GUID in braces
  std::string description;
  uint8_t address[8] = {};
  uint32_t address_bytes = 0;
  bool is_wan = false;  // a dial-up (PPP or SLIP) adapter
};

class AdapterInfoSource {
 public:
  // Loads "Iphlpapi.dll" and looks up "GetAdaptersInfo"; false when either is missing.
  bool Open();
  bool IsOpen() const { return get_adapters_info_ != nullptr; }
  void Close();
  // The adapter records in the helper's order; false when not open or the call fails.
  bool Read(std::vector<AdapterDescription>& descriptions) const;

 private:
  platform::SharedLibrary library_;
  void* get_adapters_info_ = nullptr;
};

}  // namespace capture
