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
constexpr CookedLayout kCooked2{kWidestLinkHeaderBytes, 0, 11, false, 12};

// The loopback links start with the sender's address family in four bytes.
constexpr uint32_t kLoopbackHeaderBytes = 4;
constexpr uint32_t kFamilyIpv4 = 2;
// IPv6 is numbered differently by each BSD: NetBSD and OpenBSD, FreeBSD, Darwin.
constexpr uint32_t kFamiliesIpv6[] = {24, 28, 30};

uint32_t Smaller(uint32_t a, uint32_t b) {
  return a < b ? a : b;
}

// The IP version a loopback header's family names, 0 for another family. The null
// link keeps the family in the recording machine's byte order, which need not be
// the file's; the families are small numbers, so a value with its low half empty
// was written the other way round.
int LoopbackVersion(const uint8_t* data) {
  uint32_t family = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                    static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
  if ((family & 0xFFFF) == 0) family >>= 24;
  if (family == kFamilyIpv4) return 4;
  for (uint32_t ipv6 : kFamiliesIpv6)
    if (family == ipv6) return 6;
  return 0;
}

// Writes the made-up Ethernet header of an IP packet of the given version (0: not
// IP) without addresses, then as much of the packet as fits; the bytes stored.
uint32_t StoreBehindMadeUpHeader(int version, const uint8_t* packet, uint32_t packet_bytes,
                                 uint8_t* frame) {
  std::memset(frame, 0, 12);
  frame[12] = version == 4 ? 0x08 : version == 6 ? 0x86 : 0x00;
  frame[13] = version == 4 ? 0x00 : version == 6 ? 0xDD : 0x00;
  const uint32_t payload = Smaller(packet_bytes, kMaxFrameBytes - kEthernetHeader);
  std::memcpy(frame + kEthernetHeader, packet, payload);
  return kEthernetHeader + payload;
}

}  // namespace

bool IsSupportedLinkType(int link_type) {
  switch (link_type) {
    case kLinkNull:
    case kLinkLoop:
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
      const int version = link_type == kLinkIpv4   ? 4
                          : link_type == kLinkIpv6 ? 6
                          : captured_bytes > 0     ? data[0] >> 4
                                                   : 0;
      stored = StoreBehindMadeUpHeader(version, data, captured_bytes, frame);
      // The made-up header adds to the length on the wire; a length that leaves
      // no room for it (a damaged record) stays at the largest one, not wrapped.
      on_wire = original_bytes > UINT32_MAX - kEthernetHeader ? UINT32_MAX
                                                              : original_bytes + kEthernetHeader;
      break;
    }
    case kLinkNull:
    case kLinkLoop: {
      if (captured_bytes < kLoopbackHeaderBytes) return false;
      stored = StoreBehindMadeUpHeader(LoopbackVersion(data), data + kLoopbackHeaderBytes,
                                       captured_bytes - kLoopbackHeaderBytes, frame);
      on_wire = original_bytes >= kLoopbackHeaderBytes
                    ? original_bytes - kLoopbackHeaderBytes + kEthernetHeader
                    : stored;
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
