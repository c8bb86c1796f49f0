#include "base/ipv6_text.h"

#include <cstdio>
#include <cstring>

namespace base {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A dotted IPv4 address of exactly four decimal parts, each at most 255.
bool ParseDottedQuad(const std::string& text, uint8_t* out) {
  int part = 0;
  int value = -1;
  for (char c : text) {
    if (c == '.') {
      if (value < 0 || part == 3) return false;
      out[part++] = static_cast<uint8_t>(value);
      value = -1;
    } else if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
      if (value > 255) return false;
    } else {
      return false;
    }
  }
  if (value < 0 || part != 3) return false;
  out[3] = static_cast<uint8_t>(value);
  return true;
}

}  // namespace

bool ParseIpv6(const std::string& input, Ipv6Address& address) {
  std::string text = input.substr(0, input.find('%'));
  if (text.size() < 2 || text.size() > 45) return false;
  uint8_t groups[16] = {};
  int count = 0;  // bytes read so far
  int gap = -1;   // where "::" stands, in bytes
  size_t at = 0;
  if (text.compare(0, 2, "::") == 0) {
    gap = 0;
    at = 2;
  } else if (text[0] == ':') {
    return false;
  }
  while (at < text.size()) {
    size_t end = text.find(':', at);
    std::string part = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (part.find('.') != std::string::npos) {
      // An IPv4 tail ends the text and fills the last four bytes.
      if (end != std::string::npos || count > 12 || !ParseDottedQuad(part, groups + count))
        return false;
      count += 4;
      at = text.size();
      break;
    }
    if (part.empty() || part.size() > 4 || count >= 16) return false;
    int value = 0;
    for (char c : part) {
      int digit = HexValue(c);
      if (digit < 0) return false;
      value = value * 16 + digit;
    }
    groups[count++] = static_cast<uint8_t>(value >> 8);
    groups[count++] = static_cast<uint8_t>(value);
    if (end == std::string::npos) {
      at = text.size();
    } else if (end + 1 < text.size() && text[end + 1] == ':') {
      if (gap >= 0) return false;  // a second "::"
      gap = count;
      at = end + 2;
    } else {
      if (end + 1 == text.size()) return false;  // a lone ':' at the end
      at = end + 1;
    }
  }
  if (gap < 0 ? count != 16 : count > 14) return false;
  address.fill(0);
  if (gap < 0) {
    std::memcpy(address.data(), groups, 16);
  } else {
    std::memcpy(address.data(), groups, gap);
    std::memcpy(address.data() + 16 - (count - gap), groups + gap, count - gap);
  }
  return true;
}

bool ParseIpv6Prefix(const std::string& text, Ipv6Address& address, int& bits) {
  size_t slash = text.find('/');
  if (!ParseIpv6(text.substr(0, slash), address)) return false;
  bits = 128;
  if (slash == std::string::npos) return true;
  std::string number = text.substr(slash + 1);
  if (number.empty() || number.size() > 3) return false;
  bits = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return false;
    bits = bits * 10 + (c - '0');
  }
  return bits <= 128;
}

bool InIpv6Prefix(const uint8_t* a, const uint8_t* b, int bits) {
  const int whole = bits / 8;
  if (std::memcmp(a, b, whole) != 0) return false;
  const int rest = bits % 8;
  if (rest == 0) return true;
  const uint8_t mask = static_cast<uint8_t>(0xFF << (8 - rest));
  return (a[whole] & mask) == (b[whole] & mask);
}

int FormatIpv6(const uint8_t* address, char* out) {
  uint16_t g[8];
  for (int i = 0; i < 8; ++i)
    g[i] = static_cast<uint16_t>(address[2 * i] << 8 | address[2 * i + 1]);
  // The longest run of two or more zero groups, the first of equal ones.
  int best = -1, best_length = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && g[j] == 0) ++j;
    if (j - i > best_length) {
      best = i;
      best_length = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  const bool mapped = best == 0 && best_length == 5 && g[5] == 0xFFFF;
  int n = 0;
  for (int i = 0; i < (mapped ? 6 : 8); ++i) {
    if (i == best) {
      n += std::snprintf(out + n, 4, "::");
      i += best_length - 1;
      continue;
    }
    if (n > 0 && out[n - 1] != ':') out[n++] = ':';
    n += std::snprintf(out + n, 6, "%x", g[i]);
  }
  if (mapped)
    n += std::snprintf(out + n, 17, ":%d.%d.%d.%d", address[12], address[13], address[14],
                       address[15]);
  out[n] = 0;
  return n;
}

std::string Ipv6Text(const uint8_t* address) {
  char text[kIpv6TextBytes];
  int n = FormatIpv6(address, text);
  return std::string(text, n);
}

}  // namespace base
