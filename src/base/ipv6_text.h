// IPv6 addresses as text: reading the forms people type and writing the one short
// form (lower case, the longest run of zero groups as "::", an embedded IPv4 tail
// kept only where the address is an IPv4-mapped one).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace base {

using Ipv6Address = std::array<uint8_t, 16>;

inline constexpr int kIpv6TextBytes = 46;  // the longest text and its zero

// Reads "2001:db8::1", "::", "fe80::1%3" (the zone is dropped) or "::ffff:10.0.0.1".
bool ParseIpv6(const std::string& text, Ipv6Address& address);
// An address with an optional "/bits" (0 to 128); without one the prefix is 128.
bool ParseIpv6Prefix(const std::string& text, Ipv6Address& address, int& bits);
// Whether the first bits of a and b are equal.
bool InIpv6Prefix(const uint8_t* a, const uint8_t* b, int bits);
// Writes the short form into out (kIpv6TextBytes or more), zero-terminated, without
// allocating; its length.
int FormatIpv6(const uint8_t* address, char* out);
std::string Ipv6Text(const uint8_t* address);

}  // namespace base
