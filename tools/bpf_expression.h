// The rules of a Filter written as the pcap filter language's expressions, one per
// direction, so that the library's own BPF compiler can serve as an independent
// reference for the filter engine's byte counts (the classification benchmark, and
// tests that compare the two).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "filters/filter_record.h"

namespace bpf_reference {

// What "this computer" and "the local network" stand for.
struct BpfLocalSide {
  std::vector<std::array<uint8_t, 4>> addresses;
  std::array<uint8_t, 4> network{}, mask{};
  // IPv6: this computer's addresses and its interfaces' prefixes, as text
  // ("2001:db8::10", "2001:db8:1::/64").
  std::vector<std::string> addresses6;
  std::vector<std::string> prefixes6;
};

// The upload expression: the packet's source on the Filter's source side and its
// destination on the destination side; download is the same with the two swapped.
// An IPv4 part and an IPv6 part; the IPv6 one reads the protocol from the fixed
// header, so it agrees with the engine for packets without extension headers.
// Never empty: a Filter that can match nothing gives "ip and not ip".
std::string DirectionExpression(const filters::FilterConfig& config, bool upload,
                                const BpfLocalSide& local);

}  // namespace bpf_reference
