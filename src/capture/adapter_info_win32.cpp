/*
 * Reads the system's adapter list through a function looked up at run time and copies each record
 * into an AdapterDescription. Open must succeed before Read can work, and after Close it fails
 * again. The system's linked list lies in one buffer that lives only for the call, so the results
 * hold copies and no pointers into it.
 */
#include "capture/adapter_info.h"

#include <iphlpapi.h>
#include <windows.h>

#include <memory>
#include <new>

namespace capture {
namespace {

using GetAdaptersInfoFunction = DWORD(WINAPI*)(PIP_ADAPTER_INFO, PULONG);

constexpr ULONG kFirstBufferBytes = 5120;

}  // namespace

bool AdapterInfoSource::Open() {
  Close();
  if (!library_.Open("Iphlpapi.dll")) return false;
  get_adapters_info_ = library_.Symbol("GetAdaptersInfo");
  return get_adapters_info_ != nullptr;
}

void AdapterInfoSource::Close() {
  // Cleared before the library is closed, since the pointer leads into it.
  get_adapters_info_ = nullptr;
  library_.Close();
}

bool AdapterInfoSource::Read(std::vector<AdapterDescription>& descriptions) const {
  descriptions.clear();
  if (!get_adapters_info_) return false;
  auto get_adapters_info = reinterpret_cast<GetAdaptersInfoFunction>(get_adapters_info_);
  ULONG bytes = kFirstBufferBytes;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bytes]());
  if (!buffer) return false;
  DWORD result = get_adapters_info(reinterpret_cast<PIP_ADAPTER_INFO>(buffer.get()), &bytes);
  // The call has put the size it needs into bytes, so the second try allocates that much. There is
  // no third try: a list that has grown again fails the read.
  if (result == ERROR_BUFFER_OVERFLOW) {
    buffer.reset(new (std::nothrow) uint8_t[bytes]());
    if (!buffer) return false;
    result = get_adapters_info(reinterpret_cast<PIP_ADAPTER_INFO>(buffer.get()), &bytes);
  }
  if (result != ERROR_SUCCESS) return false;
  for (auto* info = reinterpret_cast<const IP_ADAPTER_INFO*>(buffer.get()); info;
       info = info->Next) {
    AdapterDescription description;
    description.adapter_name.assign(info->AdapterName,
                                    strnlen(info->AdapterName, sizeof(info->AdapterName)));
    description.description.assign(info->Description,
                                   strnlen(info->Description, sizeof(info->Description)));
    static_assert(sizeof(description.address) == sizeof(info->Address));
    memcpy(description.address, info->Address, sizeof(description.address));
    description.address_bytes = info->AddressLength;
    description.is_wan = info->Type == MIB_IF_TYPE_PPP || info->Type == MIB_IF_TYPE_SLIP;
    descriptions.push_back(std::move(description));
  }
  return true;
}

}  // namespace capture
