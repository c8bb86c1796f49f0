#include "capture/link_frame.h"

#include <cstdint>
#include <cstring>

#include "capture/network_driver.h"

namespace capture {
namespace {

constexpr uint32_t kEthernetHeader = 14;
constexpr uint32_t kCookedHeaderBytes = 16;
constexpr uint32_t kCookedAddressLengthOffset = 4;
constexpr uint32_t kCookedAddressOffset = 6;
constexpr uint32_t kCookedProtocolOffset = 14;

// Where a cooked header keeps what the made-up Ethernet header takes from it.
struct CookedLayout {
  uint32_t header_bytes;
  uint32_t protocol_at;
  uint32_t address_length_at;  // a one-byte field in the second layout
  bool address_length_16;
  uint32_t address_at;
};
constexpr CookedLayout kCooked1{kCookedHeaderBytes, kCookedProtocolOffset,
                                kCookedAddressLengthOffset, true, kCookedAddressOffset};
constexpr CookedLayout kCooked2{20, 0, 11, false, 12};

uint32_t Smaller(uint32_t a, uint32_t b) {
  return a < b ? a : b;
}

}  // namespace

bool IsSupportedLinkType(int link_type) {
  switch (link_type) {
    case kLinkEthernet:
    case kLinkRawBsd:
    case kLinkRawOpenBsd:
    case kLinkRaw:
    case kLinkIpv4:
    case kLinkIpv6:
    case kLinkLinuxCooked:
    case kLinkLinuxCooked2:
      return true;
    default:
      return false;
  }
}

bool StoreFrame(int link_type, const uint8_t* data, uint32_t captured_bytes,
                uint32_t original_bytes, uint32_t seconds, uint32_t microseconds,
                uint8_t* receive_buffer) {
  uint8_t* frame = receive_buffer + kReceiveHeaderBytes;
  uint32_t stored = 0;
  uint32_t on_wire = original_bytes;
  switch (link_type) {
    case kLinkEthernet:
      stored = Smaller(captured_bytes, kMaxFrameBytes);
      std::memcpy(frame, data, stored);
      break;
    case kLinkRawBsd:
    case kLinkRawOpenBsd:
    case kLinkRaw:
    case kLinkIpv4:
    case kLinkIpv6: {
      // A bare IP packet: no addresses to tell, the link type or else the version
      // gives the type.
      std::memset(frame, 0, 12);
      uint8_t version = link_type == kLinkIpv4   ? 4
                        : link_type == kLinkIpv6 ? 6
                        : captured_bytes > 0     ? data[0] >> 4
                                                 : 0;
      frame[12] = version == 4 ? 0x08 : version == 6 ? 0x86 : 0x00;
      frame[13] = version == 4 ? 0x00 : version == 6 ? 0xDD : 0x00;
      uint32_t payload = Smaller(captured_bytes, kMaxFrameBytes - kEthernetHeader);
      std::memcpy(frame + kEthernetHeader, data, payload);
      stored = kEthernetHeader + payload;
      // The made-up header adds to the length on the wire; a length that leaves
      // no room for it (a damaged record) stays at the largest one, not wrapped.
      on_wire = original_bytes > UINT32_MAX - kEthernetHeader ? UINT32_MAX
                                                              : original_bytes + kEthernetHeader;
      break;
    }
    case kLinkLinuxCooked:
    case kLinkLinuxCooked2: {
      const CookedLayout& layout = link_type == kLinkLinuxCooked ? kCooked1 : kCooked2;
      const uint32_t header_bytes = layout.header_bytes;
      if (captured_bytes < header_bytes) return false;
      // The cooked header knows the sender's address and the protocol only.
      std::memset(frame, 0, 12);
      uint32_t address_bytes = layout.address_length_16
                                   ? (static_cast<uint32_t>(data[layout.address_length_at]) << 8) |
                                         data[layout.address_length_at + 1]
                                   : data[layout.address_length_at];
      if (address_bytes >= kMacAddressBytes)
        std::memcpy(frame + 6, data + layout.address_at, kMacAddressBytes);
      frame[12] = data[layout.protocol_at];
      frame[13] = data[layout.protocol_at + 1];
      uint32_t payload = Smaller(captured_bytes - header_bytes, kMaxFrameBytes - kEthernetHeader);
      std::memcpy(frame + kEthernetHeader, data + header_bytes, payload);
      stored = kEthernetHeader + payload;
      on_wire =
          original_bytes >= header_bytes ? original_bytes - header_bytes + kEthernetHeader : stored;
      break;
    }
    default:
      return false;
  }
  ReceiveHeader header;
  header.seconds = seconds;
  header.microseconds = microseconds;
  header.captured_bytes = stored;
  header.original_bytes = on_wire < stored ? stored : on_wire;
  PutReceiveHeader(receive_buffer, header);
  return true;
}

}  // namespace capture
