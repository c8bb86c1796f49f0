#include "filters/rule_text.h"

#include <cstdio>
#include <cstring>

#include "base/ipv6_text.h"
#include "base/record_name.h"
#include "base/string_table.h"

namespace filters {

namespace {

constexpr int kRuleWordsText = 110;
constexpr int kPortPageTexts = 200;
constexpr int kAdvancedFormatSub = 2;

void TakeText(std::string& word, int id, int sub) {
  if (const char* text = base::Strings().GetText(id, sub)) word = text;
}

std::string RangeText(uint32_t first, uint32_t last, const RuleWords& words) {
  char text[64];
  std::snprintf(text, sizeof(text), "%d %s %d", static_cast<int>(first), words.to.c_str(),
                static_cast<int>(last));
  return text;
}

// One side of an Advanced port rule.
std::string PortPartText(uint8_t kind, const std::string& text, uint16_t first, uint16_t last,
                         const RuleWords& words) {
  switch (kind) {
    case kPortAny:
      return words.any;
    case kPortThis:
      return text;
    case kPortRange:
      return RangeText(first, last, words);
    default:
      return {};
  }
}

// The layout's first two "%s" replaced by the parts, in order. Done by hand so
// that no text ever acts as a format.
std::string FillTwoParts(const std::string& layout, const std::string& first,
                         const std::string& second) {
  std::string out;
  int filled = 0;
  for (size_t i = 0; i < layout.size(); ++i) {
    if (filled < 2 && layout[i] == '%' && i + 1 < layout.size() && layout[i + 1] == 's') {
      out += filled == 0 ? first : second;
      ++filled;
      ++i;
    } else {
      out += layout[i];
    }
  }
  return out;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsScanSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One "%d" the way the C library scans it: blanks skipped, an optional sign, then
// digits. Returns false, leaving at alone, when no digit follows. The value wraps
// at 2^32 instead of overflowing, so its low bits stay those of the true number.
bool ScanInt(const std::string& text, size_t& at, int64_t& value) {
  size_t i = at;
  while (i < text.size() && IsScanSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !IsDigit(text[i])) return false;
  uint32_t magnitude = 0;
  while (i < text.size() && IsDigit(text[i]))
    magnitude = magnitude * 10u + static_cast<uint32_t>(text[i++] - '0');
  value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  at = i;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

RuleWords RuleWordsFromStrings() {
  RuleWords words;
  TakeText(words.all, kRuleWordsText, 0);
  TakeText(words.this_computer, kRuleWordsText, 1);
  TakeText(words.to, kRuleWordsText, 2);
  TakeText(words.local, kRuleWordsText, 3);
  TakeText(words.any, kRuleWordsText, 4);
  TakeText(words.advanced_format, kPortPageTexts, kAdvancedFormatSub);
  return words;
}

std::string AddressRuleText(const AddressRule& rule, const RuleWords& words) {
  char text[96];
  switch (rule.kind) {
    case kAddressAll:
      return words.all;
    case kAddressThisComputer:
      return words.this_computer;
    case kAddressLocalNetwork:
      return words.local;
    case kAddressRange:
      std::snprintf(text, sizeof(text), "%d.%d.%d.%d %s %d.%d.%d.%d", rule.first[0], rule.first[1],
                    rule.first[2], rule.first[3], words.to.c_str(), rule.second[0], rule.second[1],
                    rule.second[2], rule.second[3]);
      return text;
    case kAddressHostOrMask:
      return rule.text;
    case kAddressMac:
      std::snprintf(text, sizeof(text), "%02X-%02X-%02X-%02X-%02X-%02X", rule.first[0],
                    rule.first[1], rule.first[2], rule.first[3], rule.second[0], rule.second[1]);
      return text;
    default:
      return {};
  }
}

std::string ProtocolRuleText(const ProtocolRule& rule, const RuleWords& words) {
  switch (rule.kind) {
    case kProtocolAll:
      return words.all;
    case kProtocolThis:
      return rule.text;
    case kProtocolRange:
      return RangeText(rule.first, rule.last, words);
    default:
      return {};
  }
}

std::string PortRuleText(const PortRule& rule, const RuleWords& words) {
  if (IsAdvanced(rule)) {
    return FillTwoParts(words.advanced_format,
                        PortPartText(SourceKind(rule), rule.source_text, SourceFirst(rule),
                                     SourceLast(rule), words),
                        PortPartText(DestinationKind(rule), rule.destination_text,
                                     DestinationFirst(rule), DestinationLast(rule), words));
  }
  switch (SimpleKind(rule)) {
    case kPortAny:
      return words.all;
    case kPortThis:
      return rule.source_text;
    case kPortRange:
      return RangeText(rule.first, rule.last, words);
    default:
      return {};
  }
}

uint16_t ReadActiveTime(const std::string& text, bool end_time) {
  int64_t hours = end_time ? 23 : 0;
  int64_t minutes = end_time ? 59 : 0;
  size_t at = 0;
  // As "%d:%d" scans: the minutes are read only after an hour and a colon.
  if (ScanInt(text, at, hours) && at < text.size() && text[at] == ':') {
    ++at;
    ScanInt(text, at, minutes);
  }
  return static_cast<uint16_t>(hours * 60 + minutes);
}

int CheckActiveTime(const std::string& text, bool end_time) {
  size_t at = 0;
  const auto skip_blanks = [&] {
    while (at < text.size() && IsScanSpace(text[at])) ++at;
  };
  // Digits only, at most two, so no sign and no wrap gets through.
  const auto number = [&](int most, int& value) {
    skip_blanks();
    const size_t first = at;
    value = 0;
    while (at < text.size() && IsDigit(text[at]) && at - first < 2)
      value = value * 10 + (text[at++] - '0');
    return at > first && value <= most;
  };
  skip_blanks();
  if (at == text.size()) return end_time ? kMinutesPerDay - 1 : 0;  // empty: the whole day
  int hours = 0;
  int minutes = end_time ? 59 : 0;
  if (!number(23, hours)) return -1;
  skip_blanks();
  if (at < text.size() && text[at] == ':') {
    ++at;
    if (!number(59, minutes)) return -1;
    skip_blanks();
  }
  return at == text.size() ? hours * 60 + minutes : -1;
}

std::string FormatActiveTime(uint16_t minutes) {
  char text[16];
  std::snprintf(text, sizeof(text), "%02d:%02d", minutes / 60, minutes % 60);
  return text;
}

NumberedChoice ReadNumberedChoice(const std::string& text) {
  NumberedChoice choice;
  choice.text = text.substr(0, kChoiceTextChars);
  size_t i = 0;
  while (i < choice.text.size() && !IsDigit(choice.text[i])) ++i;
  while (i < choice.text.size() && IsDigit(choice.text[i]))
    choice.number = choice.number * 10u + static_cast<uint32_t>(choice.text[i++] - '0');
  return choice;
}

NumberedChoice ReadPortChoice(const std::string& text) {
  NumberedChoice choice = ReadNumberedChoice(text);
  choice.number %= 65536u;
  return choice;
}

uint32_t ReadRangeNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && IsScanSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !IsDigit(text[i])) return 1;
  if (negative) return 1;
  uint64_t value = 0;
  // Saturates: any number past the range clamps to its top.
  while (i < text.size() && IsDigit(text[i])) {
    value = value * 10 + static_cast<uint64_t>(text[i++] - '0');
    if (value > 65535) value = 65536;
  }
  if (value < 1) return 1;
  return value > 65535 ? 65535u : static_cast<uint32_t>(value);
}

std::string RemoveBlanksAndQuotes(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '"') out += c;
  return out;
}

std::array<uint8_t, 4> ReadIpAddress(const std::string& text) {
  const std::string clean = RemoveBlanksAndQuotes(text);
  std::array<uint8_t, 4> address{};
  size_t at = 0;
  for (int octet = 0; octet < 4; ++octet) {
    if (octet > 0) {
      if (at >= clean.size() || clean[at] != '.') break;
      ++at;
    }
    int64_t value = 0;
    if (!ScanInt(clean, at, value)) break;
    address[octet] = static_cast<uint8_t>(value & 0xFF);
  }
  return address;
}

bool ChoiceNumberFits(const std::string& text, uint32_t most) {
  const std::string cut = text.substr(0, kChoiceTextChars);
  size_t i = 0;
  while (i < cut.size() && !IsDigit(cut[i])) ++i;
  if (i == cut.size()) return false;
  uint64_t value = 0;
  while (i < cut.size() && IsDigit(cut[i])) {
    value = value * 10 + static_cast<uint64_t>(cut[i++] - '0');
    if (value > most) return false;
  }
  return true;
}

bool RangeNumberFits(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && IsScanSpace(text[i])) ++i;
  const size_t first = i;
  uint64_t value = 0;
  while (i < text.size() && IsDigit(text[i])) {
    value = value * 10 + static_cast<uint64_t>(text[i++] - '0');
    if (value > 65535) return false;
  }
  if (i == first || value < 1) return false;
  while (i < text.size() && IsScanSpace(text[i])) ++i;
  return i == text.size();
}

bool IpAddressFits(const std::string& text) {
  const std::string clean = RemoveBlanksAndQuotes(text);
  size_t at = 0;
  for (int octet = 0; octet < 4; ++octet) {
    if (octet > 0) {
      if (at >= clean.size() || clean[at] != '.') break;
      ++at;
    }
    int64_t value = 0;
    if (!ScanInt(clean, at, value)) break;
    if (value < 0 || value > 255) return false;
  }
  return true;
}

std::string FormatIpAddress(const std::array<uint8_t, 4>& address) {
  char text[20];
  std::snprintf(text, sizeof(text), "%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
  return text;
}

std::string CleanHostOrMaskText(const std::string& text) {
  return RemoveBlanksAndQuotes(text.substr(0, kAddressTextBytes - 1));
}

bool IsValidHostOrMaskText(const std::string& text) {
  bool mask = true;
  for (char c : text) mask &= (c >= '0' && c <= '9') || c == '.' || c == '*';
  if (mask) return true;
  if (text.find(':') != std::string::npos) {
    base::Ipv6Address address;
    int bits = 0;
    return base::ParseIpv6Prefix(text, address, bits);
  }
  // A host name; a final dot (the root) is allowed, an empty label elsewhere not.
  size_t label = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      continue;
    }
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!allowed || ++label > 63) return false;
  }
  return true;
}

uint8_t ReadMacByte(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && IsScanSpace(text[i])) ++i;
  int value = 0;
  for (int digits = 0; digits < 2 && i < text.size() && HexDigit(text[i]) >= 0; ++digits)
    value = value * 16 + HexDigit(text[i++]);
  return static_cast<uint8_t>(value);
}

bool MacByteFits(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && IsScanSpace(text[i])) ++i;
  size_t digits = 0;
  while (i < text.size() && HexDigit(text[i]) >= 0) ++i, ++digits;
  while (i < text.size() && IsScanSpace(text[i])) ++i;
  return i == text.size() && digits >= 1 && digits <= 2;
}

bool CleanFilterName(std::string& name) {
  if (name.size() >= static_cast<size_t>(kFilterNameBytes)) name.resize(kFilterNameBytes - 1);
  for (char& c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || std::strchr("\\/:*?\"<>|", c)) c = '_';
  }
  return base::IsSafeRecordName(name);
}

std::string DefaultFilterName(const std::string& base_text, int number) {
  return base_text + " " + std::to_string(number);
}

}  // namespace filters
