#include "tools/bpf_expression.h"

#include <algorithm>
#include <cstdio>

namespace bpf_reference {
namespace {

using namespace filters;
using Octets = std::array<uint8_t, 4>;

std::string Dotted(const Octets& a) {
  return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." +
         std::to_string(a[3]);
}

std::string Hex32(const Octets& a) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%02x%02x%02x%02x", a[0], a[1], a[2], a[3]);
  return text;
}

const std::string kTrue = "TRUE";
const std::string kFalse = "FALSE";

std::string Or(const std::vector<std::string>& terms) {
  std::vector<std::string> kept;
  for (const std::string& t : terms) {
    if (t == kTrue) return kTrue;
    if (t != kFalse) kept.push_back(t);
  }
  if (kept.empty()) return kFalse;
  std::string out = "(" + kept[0];
  for (size_t i = 1; i < kept.size(); ++i) out += " or " + kept[i];
  return out + ")";
}

std::string And(const std::vector<std::string>& terms) {
  std::vector<std::string> kept;
  for (const std::string& t : terms) {
    if (t == kFalse) return kFalse;
    if (t != kTrue) kept.push_back(t);
  }
  if (kept.empty()) return kTrue;
  std::string out = "(" + kept[0];
  for (size_t i = 1; i < kept.size(); ++i) out += " and " + kept[i];
  return out + ")";
}

std::string Not(const std::string& t) {
  if (t == kTrue) return kFalse;
  if (t == kFalse) return kTrue;
  return "(not " + t + ")";
}

// Whether the packet's source (or destination) address matches rule.
std::string AddressExpr(const AddressRule& rule, bool source, const BpfLocalSide& local) {
  const char* side = source ? "src" : "dst";
  int at = source ? 12 : 16;
  auto masked = [&](const Octets& address, const Octets& mask) {
    Octets value = {
        static_cast<uint8_t>(address[0] & mask[0]), static_cast<uint8_t>(address[1] & mask[1]),
        static_cast<uint8_t>(address[2] & mask[2]), static_cast<uint8_t>(address[3] & mask[3])};
    if (value != address) return kFalse;  // (x and mask) = address can never hold
    return "(ip[" + std::to_string(at) + ":4] & " + Hex32(mask) + " = " + Hex32(address) + ")";
  };
  auto this_computer = [&] {
    std::vector<std::string> terms;
    for (const Octets& a : local.addresses)
      terms.push_back(std::string(side) + " host " + Dotted(a));
    return Or(terms);
  };
  switch (rule.kind) {
    case kAddressAll:
      return kTrue;
    case kAddressThisComputer:
      return this_computer();
    case kAddressRange: {
      std::vector<std::string> terms;
      for (int i = 0; i < 4; ++i) {
        std::string octet = "ip[" + std::to_string(at + i) + "]";
        terms.push_back(octet + " >= " + std::to_string(rule.first[i]));
        terms.push_back(octet + " <= " + std::to_string(rule.second[i]));
      }
      return And(terms);
    }
    case kAddressHostOrMask:
      if (rule.second == Octets{255, 255, 255, 255})
        return std::string(side) + " host " + Dotted(rule.first);
      return masked({static_cast<uint8_t>(rule.first[0] & rule.second[0]),
                     static_cast<uint8_t>(rule.first[1] & rule.second[1]),
                     static_cast<uint8_t>(rule.first[2] & rule.second[2]),
                     static_cast<uint8_t>(rule.first[3] & rule.second[3])},
                    rule.second);
    case kAddressLocalNetwork:
      return Or({masked(local.network, local.mask), this_computer()});
    case kAddressMac: {
      char text[48];
      std::snprintf(text, sizeof(text), "ether %s %02x:%02x:%02x:%02x:%02x:%02x", side,
                    rule.first[0], rule.first[1], rule.first[2], rule.first[3], rule.second[0],
                    rule.second[1]);
      return text;
    }
    default:
      return kFalse;
  }
}

// The same for an IPv6 packet: ranges and IPv4 masks never match, a kind-3 text
// with a ':' is an IPv6 address or prefix.
std::string AddressExpr6(const AddressRule& rule, bool source, const BpfLocalSide& local) {
  const std::string side = source ? "src" : "dst";
  auto this_computer = [&] {
    std::vector<std::string> terms;
    for (const std::string& a : local.addresses6) terms.push_back(side + " host " + a);
    return Or(terms);
  };
  switch (rule.kind) {
    case kAddressAll:
      return kTrue;
    case kAddressThisComputer:
      return this_computer();
    case kAddressHostOrMask:
      if (rule.text.find(':') == std::string::npos) return kFalse;
      return side + " net " +
             (rule.text.find('/') == std::string::npos ? rule.text + "/128" : rule.text);
    case kAddressLocalNetwork: {
      std::vector<std::string> terms = {this_computer()};
      for (const std::string& p : local.prefixes6) terms.push_back(side + " net " + p);
      for (const char* scope : {"fe80::/10", "fc00::/7", "ff00::/8"})
        terms.push_back(side + " net " + scope);
      return Or(terms);
    }
    case kAddressMac:
      return AddressExpr(rule, source, local);
    default:
      return kFalse;
  }
}

// Ports as the engine sees them: TCP and UDP ports, 0 for every other protocol.
std::string PortEquals(const char* side, uint32_t port) {
  if (port > 0xFFFF) return kFalse;
  std::string tcp_udp = "(tcp " + std::string(side) + " port " + std::to_string(port) + " or udp " +
                        side + " port " + std::to_string(port) + ")";
  return port == 0 ? Or({tcp_udp, "(not (tcp or udp))"}) : tcp_udp;
}

std::string PortBetween(const char* side, uint32_t first, uint32_t last) {
  last = std::min<uint32_t>(last, 0xFFFF);
  if (first > last) return kFalse;
  std::string range = std::to_string(first) + "-" + std::to_string(last);
  std::string tcp_udp = "(tcp " + std::string(side) + " portrange " + range + " or udp " + side +
                        " portrange " + range + ")";
  return first == 0 ? Or({tcp_udp, "(not (tcp or udp))"}) : tcp_udp;
}

std::string PortExpr(const PortRule& rule) {
  if (!IsAdvanced(rule)) {
    switch (SimpleKind(rule)) {
      case kPortAny:
        return kTrue;
      case kPortThis:
        return Or({PortEquals("src", rule.first), PortEquals("dst", rule.first)});
      case kPortRange:
        return Or(
            {PortBetween("src", rule.first, rule.last), PortBetween("dst", rule.first, rule.last)});
      default:
        return kFalse;
    }
  }
  auto side = [](const char* name, uint8_t kind, uint16_t first, uint16_t last) {
    switch (kind) {
      case kPortAny:
        return kTrue;
      case kPortThis:
        return PortEquals(name, first);
      case kPortRange:
        return PortBetween(name, first, last);
      default:
        return kFalse;
    }
  };
  return And({side("src", SourceKind(rule), SourceFirst(rule), SourceLast(rule)),
              side("dst", DestinationKind(rule), DestinationFirst(rule), DestinationLast(rule))});
}

std::string ProtocolExpr(const ProtocolRule& rule, bool ipv6) {
  const std::string family = ipv6 ? "ip6" : "ip";
  const std::string field = ipv6 ? "ip6[6]" : "ip[9]";
  switch (rule.kind) {
    case kProtocolAll:
      return kTrue;
    case kProtocolThis:
      return rule.first <= 255 ? family + " proto " + std::to_string(rule.first) : kFalse;
    case kProtocolRange:
      return And({field + " >= " + std::to_string(rule.first),
                  field + " <= " + std::to_string(rule.last)});
    default:
      return kFalse;
  }
}

template <typename Rule, typename Convert>
std::string AnyOf(const RuleList<Rule>& list, Convert convert) {
  std::vector<std::string> terms;
  for (const Rule& r : list) terms.push_back(convert(r));
  return Or(terms);
}

}  // namespace

std::string DirectionExpression(const FilterConfig& c, bool upload, const BpfLocalSide& local) {
  auto family = [&](bool ipv6) {
    auto on_list = [&](const RuleList<AddressRule>& include, const RuleList<AddressRule>& exclude,
                       bool packet_source) {
      auto address = [&](const AddressRule& r) {
        return ipv6 ? AddressExpr6(r, packet_source, local) : AddressExpr(r, packet_source, local);
      };
      return And({AnyOf(include, address), Not(AnyOf(exclude, address))});
    };
    auto protocol = [&](const ProtocolRule& r) { return ProtocolExpr(r, ipv6); };
    return And({ipv6 ? "ip6" : "ip", on_list(c.source_include, c.source_exclude, upload),
                on_list(c.destination_include, c.destination_exclude, !upload),
                AnyOf(c.protocol_include, protocol), Not(AnyOf(c.protocol_exclude, protocol)),
                AnyOf(c.port_include, PortExpr), Not(AnyOf(c.port_exclude, PortExpr))});
  };
  std::string expr = Or({family(false), family(true)});
  if (expr == kFalse) return "ip and not ip";
  return expr;
}

}  // namespace bpf_reference
